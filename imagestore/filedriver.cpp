// The driver table: slot 0 the TGA driver, slot 1 the TIFF driver, every
// other slot the default operations.
#include "imagestore/filedriver.h"
#include "imagestore/tga.h"
#include "imagestore/tiff.h"
#include "shell/shell.h"

static int UnsupportedOpen(const char *, IMAGEWINSTRUCT *, DWORD, DWORD)
{
    return ERR_UNSUPPORTED;
}

// Answers success, so callers need not test whether a slot has a driver.
static int NoOp(IMAGEWINSTRUCT *)
{
    return ERR_OK;
}

// The row pointer is not set; the caller keeps whatever it held before.
static int NoRowOp(IMAGEWINSTRUCT *, BYTE **)
{
    return ERR_OK;
}

// The buffer is neither filled nor read, although the answer is success.
static int NoSpanOp(IMAGEWINSTRUCT *, BYTE *, int, int, int)
{
    return ERR_OK;
}

// The local table starts uninitialised, so the loop has to set every array of the struct. An
// operation added to the struct needs a line here too, or its slots hold wild pointers.
static FILEDRIVERTABLESTRUCT DefaultDriverTable(void)
{
    FILEDRIVERTABLESTRUCT table;
    for (int slot = 0; slot < FileDriverSlots; slot++) {
        table.OpenRead[slot] = UnsupportedOpen;
        table.Reopen[slot] = NoOp;
        table.Close[slot] = NoOp;
        table.StartRead[slot] = NoOp;
        table.ReadNextRow[slot] = NoRowOp;
        table.Create[slot] = UnsupportedOpen;
        table.GetWriteRow[slot] = NoRowOp;
        table.PutWriteRow[slot] = NoRowOp;
        table.FinishWrite[slot] = NoOp;
        table.ReadRowSpan[slot] = NoSpanOp;
        table.WriteRowSpan[slot] = NoSpanOp;
        table.Rewind[slot] = NoOp;
        table.ReadRawRow[slot] = NoRowOp;
    }
    // Must follow the loop, which would otherwise overwrite these entries.
    table.OpenRead[0] = TgaOpenRead;
    table.Reopen[0] = TgaReopen;
    table.Close[0] = TgaClose;
    table.StartRead[0] = TgaStartRead;
    table.ReadNextRow[0] = TgaReadNextRow;
    table.Create[0] = TgaCreate;
    table.GetWriteRow[0] = TgaGetWriteRow;
    table.PutWriteRow[0] = TgaPutWriteRow;
    table.FinishWrite[0] = TgaFinishWrite;
    table.ReadRowSpan[0] = TgaReadRowSpan;
    table.WriteRowSpan[0] = TgaWriteRowSpan;
    table.Rewind[0] = TgaRewind;
    table.ReadRawRow[0] = TgaReadRawRow;

    table.OpenRead[1] = TifOpenRead;
    table.Reopen[1] = TifReopen;
    table.Close[1] = TifClose;
    table.StartRead[1] = TifStartRead;
    table.ReadNextRow[1] = TifReadNextRow;
    table.Create[1] = TifCreate;
    table.GetWriteRow[1] = TifGetWriteRow;
    table.PutWriteRow[1] = TifPutWriteRow;
    table.FinishWrite[1] = TifFinishWrite;
    table.ReadRowSpan[1] = TifReadRowSpan;
    table.WriteRowSpan[1] = TifWriteRowSpan;
    table.Rewind[1] = TifRewind;
    table.ReadRawRow[1] = TifReadRawRow;
    return table;
}

// Filled during static initialisation; static initialisers in other source files cannot count on
// it being ready.
FILEDRIVERTABLESTRUCT FileDriverTable = DefaultDriverTable();
