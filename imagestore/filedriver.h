// The image file driver interface: thirteen operations per file type code,
// each taking the image record and answering a result code.
#ifndef PELLORA_IMAGESTORE_FILEDRIVER_H
#define PELLORA_IMAGESTORE_FILEDRIVER_H

#include "imagestore/imagestore.h"

const int FileDriverSlots = 101;  // type codes 0..100

typedef int (*DRIVEROPENPROC)(const char *path, IMAGEWINSTRUCT *img, DWORD bytesPerPixel, DWORD flags);
typedef int (*DRIVERPROC)(IMAGEWINSTRUCT *img);
typedef int (*DRIVERROWPROC)(IMAGEWINSTRUCT *img, BYTE **row);
typedef int (*DRIVERSPANPROC)(IMAGEWINSTRUCT *img, BYTE *buffer, int x0, int x1, int y);

// One array per operation, indexed by type code. Slots without a driver
// answer -5 to OpenRead and Create and do nothing for the others.
struct FILEDRIVERTABLESTRUCT {
    DRIVEROPENPROC OpenRead[FileDriverSlots];
    DRIVERPROC Reopen[FileDriverSlots];
    DRIVERPROC Close[FileDriverSlots];
    DRIVERPROC StartRead[FileDriverSlots];
    DRIVERROWPROC ReadNextRow[FileDriverSlots];
    DRIVEROPENPROC Create[FileDriverSlots];
    DRIVERROWPROC GetWriteRow[FileDriverSlots];
    DRIVERROWPROC PutWriteRow[FileDriverSlots];
    DRIVERPROC FinishWrite[FileDriverSlots];
    DRIVERSPANPROC ReadRowSpan[FileDriverSlots];
    DRIVERSPANPROC WriteRowSpan[FileDriverSlots];
    DRIVERPROC Rewind[FileDriverSlots];
    DRIVERROWPROC ReadRawRow[FileDriverSlots];
};
extern FILEDRIVERTABLESTRUCT FileDriverTable;

// The slot of an image's type code, or -1 when the code has none.
inline int FileDriverSlot(const IMAGEWINSTRUCT *img)
{
    return (img->typeCode >= 0 && img->typeCode < FileDriverSlots) ? img->typeCode : -1;
}

#endif
