// Row layout conversion between colour models and pixel sizes, through the
// calling thread's active separation tables.
#include "raster/merge.h"

#include "imagestore/imagestore.h"
#include "raster/cmyk.h"

int ConvertRowFormat(BYTE *row, DWORD count, DWORD bytesIn, DWORD bytesOut, int modelIn,
                     int modelOut)
{
    if (modelIn == ROWMODEL_CMYK && modelOut == ROWMODEL_RGB) {
        ConvertCMYKRow(GetActiveCMYKCal(), row, count, bytesIn, CMYK_TO_RGB);
        if (bytesOut != 4)
            ConvertPixelRow(row, (int)count, 4, (int)bytesOut);
    } else if (modelIn != ROWMODEL_CMYK && modelOut == ROWMODEL_CMYK) {
        ConvertCMYKRow(GetActiveCMYKCal(), row, count, bytesOut, RGB_TO_CMYK);
    } else if (bytesIn != bytesOut) {
        ConvertPixelRow(row, (int)count, (int)bytesIn, (int)bytesOut);
    }
    return 0;
}
