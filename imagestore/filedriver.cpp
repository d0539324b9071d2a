// The driver table with every slot holding the default operations; the
// program's own drivers take their slots when they are built.
#include "imagestore/filedriver.h"
#include "shell/shell.h"

static int UnsupportedOpen(const char *, IMAGEWINSTRUCT *, DWORD, DWORD)
{
    return ERR_UNSUPPORTED;
}

static int NoOp(IMAGEWINSTRUCT *)
{
    return ERR_OK;
}

static int NoRowOp(IMAGEWINSTRUCT *, BYTE **)
{
    return ERR_OK;
}

static int NoSpanOp(IMAGEWINSTRUCT *, BYTE *, int, int, int)
{
    return ERR_OK;
}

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
    return table;
}

FILEDRIVERTABLESTRUCT FileDriverTable = DefaultDriverTable();
