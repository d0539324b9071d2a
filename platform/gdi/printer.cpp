// Printer DCs and print jobs (filled in below).
#include "gdi.h"

struct PrintJob {
    std::shared_ptr<BitmapObj> page;
};

HDC GdiCreatePrinterDC(LPCSTR device, LPCSTR output, const DEVMODE *dm, bool infoOnly)
{
    (void)device; (void)output; (void)dm; (void)infoOnly;
    return nullptr;
}
int PrinterCaps(PrintJob *job, int index) { (void)job; (void)index; return 0; }
std::shared_ptr<BitmapObj> PrinterPage(PrintJob *job) { return job->page; }
void PrinterDCDeleted(DCObj *d) { (void)d; }
