// One reader of the image-format library under libFuzzer: the header read,
// the full read of the first two pages, and the same through the
// library's dispatch by contents.
#include "platform/imagefmt/imagelib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (int page = 0; page < 2; page++) {
        ImgImage header, full;
        if (FUZZ_READER(data, size, page, true, &header) == 0 && FUZZ_READER(data, size, page, false, &full) == 0) {
            // A full read fills every row it announced.
            if (full.pixels.size() != ImgRowBytes(full.width, full.bits) * (size_t)full.height)
                __builtin_trap();
        }
    }
    ImgImage any;
    ReadImage(data, size, 0, false, &any);
    return 0;
}
