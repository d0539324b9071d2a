// The colour cube's error diffusion for the file writers. Until the cube
// tables are built here, the writers get their zeroed error buffer and
// rows pass through undithered.
#include "display/display.h"
#include "imagestore/imagestore.h"

int CubeBuildLevels(BYTE **errorBuffer, DWORD count, WORD *quantTable, int levels)
{
    (void)quantTable;
    (void)levels;
    *errorBuffer = (BYTE *)MemCalloc(count ? count : 1, 6);
    return *errorBuffer ? 0 : -3;
}

void CubeDiffuseRow(BYTE *row, BYTE *errorBuffer, DWORD count, WORD *quantTable, int channels)
{
    (void)row;
    (void)errorBuffer;
    (void)count;
    (void)quantTable;
    (void)channels;
}
