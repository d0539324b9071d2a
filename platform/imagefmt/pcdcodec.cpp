// PhotoCD.
#include "imagecodec.h"

int ReadPhotoCd(const BYTE *, size_t, int, bool, ImgImage *)
{
    return IMGERR_FORMAT;
}
