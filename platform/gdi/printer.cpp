// Printer DCs and print jobs: CreateDC for a printer, StartDoc, StartPage,
// EndPage, EndDoc, AbortDoc, SetAbortProc, and the printer's capabilities.
//
// A page is drawn into a 32-bit bitmap at the printer's resolution; EndPage
// writes it into the job's PDF through cairo, band by band, calling the
// abort procedure between bands. The device "Print to file (PDF)" writes
// the PDF to the file the job names, or else to a new file named after the
// document (PELLORA_PRINT_DIR or the current folder); any other device is a CUPS
// destination, which gets the finished PDF at EndDoc (headless, or when
// the job names a file, the PDF is kept as that file instead). EndDoc after
// AbortDoc fails, as in GDI.
#include "gdi.h"
#include "layer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

// Turns drawing on a printer DC into a PDF and, for a CUPS device, sends it off. The PrintJob
// hangs on the DC and carries the state between calls: StartDoc opens the output, StartPage and
// EndPage alternate for the pages, and EndDoc finishes the file. Calls out of that order fail, as
// inDoc and inPage record where the job stands. The calls that change the job hold the DC's lock,
// except while the abort procedure runs. A failed or stopped page drops the whole document.
static const char PrintToFileDevice[] = "Print to file (PDF)";

// The device, resolution and paper are fixed when the DC is created; the fields below them belong
// to the current document and are used again by the next one on the same DC.
struct PrintJob {
    std::string device;
    bool toCups = false;
    int dpiX = 300, dpiY = 300;
    int pageW = 0, pageH = 0;   // the paper in pixels
    double paperWpt = 0, paperHpt = 0; // and in points
    int offX = 0, offY = 0;     // the printable area's corner
    std::string portOutput;     // CreateDC's output, when it names a file
    // The document.
    bool inDoc = false, inPage = false;
    // Null means that nobody is asked. It stays set from one document to the next.
    ABORTPROC abortProc = nullptr;
    cairo_surface_t *pdf = nullptr;
    std::string path;           // the PDF being written
    bool keep = true;           // false: a temporary file for CUPS
    int fd = -1;                // the PDF's file, written through cairo's stream
    std::string title;
    std::shared_ptr<BitmapObj> page;
    ~PrintJob()
    {
        // The surface goes first, because destroying it can still write through WritePdf to fd.
        if (pdf)
            cairo_surface_destroy(pdf);
        if (fd >= 0)
            close(fd);
    }
};

std::shared_ptr<DCObj> GdiNewDC(int kind);
HDC GdiAddDC(std::shared_ptr<DCObj> d);

static bool Headless()
{
    const char *d = getenv("PELLORA_DRIVER");
    // PELLORA_DRIVER decides when it is set, even to another driver with no DISPLAY; a missing
    // DISPLAY counts only without it.
    return d ? strcmp(d, "headless") == 0 : getenv("DISPLAY") == nullptr;
}

// Paper size in tenths of a millimetre.
static void PaperSize(const DEVMODE *dm, int *w, int *h)
{
    *w = 2100;
    *h = 2970; // A4
    if (!dm)
        return;
    if (dm->dmFields & DM_PAPERSIZE) {
        switch (dm->dmPaperSize) {
        case DMPAPER_LETTER: *w = 2159, *h = 2794; break;
        case DMPAPER_LEGAL: *w = 2159, *h = 3556; break;
        case DMPAPER_A3: *w = 2970, *h = 4200; break;
        case DMPAPER_A5: *w = 1480, *h = 2100; break;
        default: break;
        }
    }
    // An explicit width or length overrides the paper code, and either may be given alone.
    if ((dm->dmFields & DM_PAPERWIDTH) && dm->dmPaperWidth > 0)
        *w = dm->dmPaperWidth;
    if ((dm->dmFields & DM_PAPERLENGTH) && dm->dmPaperLength > 0)
        *h = dm->dmPaperLength;
    // The swap comes last so that it applies to whichever size was chosen: Letter in landscape
    // ends as 2794 by 2159.
    if ((dm->dmFields & DM_ORIENTATION) && dm->dmOrientation == DMORIENT_LANDSCAPE) {
        int t = *w;
        *w = *h;
        *h = t;
    }
}

static int Resolution(short q)
{
    // The DMRES names are negative codes, while a positive value is a resolution in dots per inch.
    // One outside 72 to 600, such as 1200, falls back to 300.
    switch (q) {
    case DMRES_DRAFT:
    case DMRES_LOW: return 150;
    case DMRES_MEDIUM: return 300;
    case DMRES_HIGH: return 600;
    default: return q >= 72 && q <= 600 ? q : 300;
    }
}

// "FILE:", "LPT1:", "COM2:" name ports, not files.
static bool IsPortName(const char *s)
{
    size_t n = strlen(s), i = 0;
    while (i < n && isalpha((unsigned char)s[i]))
        i++;
    while (i < n && isdigit((unsigned char)s[i]))
        i++;
    // Letters, then optional digits, then a colon that ends the string. "LPT1:" stops at i = 4
    // with n = 5 and matches, as does a bare "C:"; "C:\\out.pdf" has text after the colon and
    // counts as a file.
    return i > 0 && i + 1 == n && s[i] == ':';
}

static bool CupsHasDestination(const char *name)
{
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name, nullptr);
    if (!dest)
        return false;
    cupsFreeDests(1, dest);
    return true;
}

// Answers null for a CUPS device when headless or when CUPS does not know the name. With infoOnly
// the DC answers capabilities, but PrinterDC refuses it, so it cannot start a document. The device
// name must not be null.
HDC GdiCreatePrinterDC(LPCSTR device, LPCSTR output, const DEVMODE *dm, bool infoOnly)
{
    auto job = std::make_shared<PrintJob>();
    job->device = device;
    if (strcasecmp(device, PrintToFileDevice) != 0) {
        if (Headless() || !CupsHasDestination(device))
            return nullptr;
        job->toCups = true;
    }
    if (output && *output && !IsPortName(output))
        job->portOutput = output;
    int w10, h10;
    PaperSize(dm, &w10, &h10);
    if (dm && (dm->dmFields & DM_PRINTQUALITY)) {
        job->dpiX = Resolution(dm->dmPrintQuality);
        // Without a vertical resolution of its own, the page uses the horizontal one both ways.
        job->dpiY = (dm->dmFields & DM_YRESOLUTION) && dm->dmYResolution > 0 ? Resolution(dm->dmYResolution) : job->dpiX;
    }
    // 254 tenths of a millimetre make an inch. A4 is 2100 wide: 595.28 points, and at 300 dpi 2480
    // pixels after the fraction is cut off.
    job->paperWpt = w10 * 72.0 / 254.0;
    job->paperHpt = h10 * 72.0 / 254.0;
    job->pageW = (int)((int64_t)w10 * job->dpiX / 254);
    job->pageH = (int)((int64_t)h10 * job->dpiY / 254);
    auto d = GdiNewDC(infoOnly ? DCK_INFO : DCK_PRINTER);
    d->job = job;
    return GdiAddDC(d);
}

int PrinterCaps(PrintJob *job, int index)
{
    switch (index) {
    case DRIVERVERSION: return 0x400;
    case TECHNOLOGY: return DT_RASPRINTER;
    // Millimetres, worked back from the pixels and rounded down: 2480 pixels at 300 dpi answer
    // 209, not 210.
    case HORZSIZE: return (int)((int64_t)(job->pageW - 2 * job->offX) * 254 / (job->dpiX * 10));
    case VERTSIZE: return (int)((int64_t)(job->pageH - 2 * job->offY) * 254 / (job->dpiY * 10));
    case HORZRES: return job->pageW - 2 * job->offX;
    case VERTRES: return job->pageH - 2 * job->offY;
    // The page bitmap has 32 bits a pixel, but OutputPage hands it to cairo as RGB24, where 24 of
    // them carry colour.
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS: return -1;
    case RASTERCAPS:
        return RC_BITBLT | RC_BANDING | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT | RC_STRETCHBLT | RC_STRETCHDIB;
    case ASPECTX:
    case ASPECTY: return 100;
    // The diagonal of a 100 by 100 aspect, 100 times the square root of 2.
    case ASPECTXY: return 141;
    case LOGPIXELSX: return job->dpiX;
    case LOGPIXELSY: return job->dpiY;
    case COLORRES: return 24;
    case PHYSICALWIDTH: return job->pageW;
    case PHYSICALHEIGHT: return job->pageH;
    case PHYSICALOFFSETX: return job->offX;
    case PHYSICALOFFSETY: return job->offY;
    case CURVECAPS:
    case POLYGONALCAPS: return 0xFF;
    case LINECAPS: return 0xFE;
    case TEXTCAPS: return 0x7807;
    case CLIPCAPS: return 1;
    default: return 0;
    }
}

// Null outside StartPage and EndPage. The shared pointer keeps the bitmap alive for a caller still
// holding it when the page ends.
std::shared_ptr<BitmapObj> PrinterPage(PrintJob *job)
{
    return job->inPage ? job->page : nullptr;
}

// The common gate of the job calls: a null answer covers a bad handle, a DC of another kind and a
// DC without a job.
static std::shared_ptr<DCObj> PrinterDC(HDC hdc)
{
    auto d = GdiGetDC(hdc);
    if (!d || d->kind != DCK_PRINTER || !d->job)
        return nullptr;
    return d;
}

static void CloseOutput(PrintJob *job)
{
    // Destroying an unfinished surface makes cairo write the rest of the PDF, so the descriptor
    // must still be open here.
    if (job->pdf) {
        cairo_surface_destroy(job->pdf);
        job->pdf = nullptr;
    }
    if (job->fd >= 0) {
        close(job->fd);
        job->fd = -1;
    }
}

// Removes the output file too, even one the job named, whose earlier content StartDoc has already
// cut off. The abort procedure stays set.
static void DropDocument(PrintJob *job)
{
    CloseOutput(job);
    if (!job->path.empty())
        unlink(job->path.c_str());
    job->path.clear();
    job->page = nullptr;
    job->inDoc = job->inPage = false;
}

void PrinterDCDeleted(DCObj *d)
{
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // A document still open when its DC goes away is discarded, not printed; after EndDoc there is
    // nothing to drop.
    if (d->job && d->job->inDoc)
        DropDocument(d->job.get());
}

int WINAPI SetAbortProc(HDC hdc, ABORTPROC proc)
{
    auto d = PrinterDC(hdc);
    if (!d)
        return SP_ERROR;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->job->abortProc = proc;
    return 1;
}

static cairo_status_t WritePdf(void *closure, const unsigned char *data, unsigned int length)
{
    PrintJob *job = (PrintJob *)closure;
    // write may take part of the data, so the loop carries on from where it stopped. A result of 0
    // counts as an error, or the loop could spin forever. Cairo keeps the error in the surface's
    // status, where EndPage and EndDoc find it.
    while (length > 0) {
        ssize_t n = write(job->fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return CAIRO_STATUS_WRITE_ERROR;
        data += n;
        length -= (unsigned)n;
    }
    return CAIRO_STATUS_SUCCESS;
}

// A file named after the document ("C:\\images\\photo.tga" gives
// "photo.pdf") in PELLORA_PRINT_DIR or the current folder, numbered so
// that it never replaces a file; answers the descriptor, or -1.
static int OpenAutoNamed(const std::string &title, std::string *path)
{
    std::string base = title;
    size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos)
        base = base.substr(slash + 1);
    size_t dot = base.rfind('.');
    // A dot in first place is kept, so ".notes" does not become empty. Just the last extension
    // goes: "a.tar.gz" gives "a.tar".
    if (dot != std::string::npos && dot > 0)
        base = base.substr(0, dot);
    std::string clean;
    for (unsigned char ch : base)
        clean += ch < 0x20 || ch == ':' ? '_' : (char)ch;
    // A title ending in a slash leaves an empty name, for example.
    if (clean.empty() || clean == "." || clean == "..")
        clean = "print";
    const char *dir = getenv("PELLORA_PRINT_DIR");
    std::string folder = dir && *dir ? std::string(dir) : std::string(".");
    if (folder.back() != '/')
        folder += '/';
    for (int n = 0; n < 1000; n++) {
        std::string p = folder + clean + (n ? "-" + std::to_string(n) : std::string()) + ".pdf";
        // O_EXCL makes the test for an existing file and its creation one step, so two jobs cannot
        // get the same name. The names tried run photo.pdf, photo-1.pdf and on to photo-999.pdf.
        int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            *path = p;
            return fd;
        }
        // Other errors, such as a missing folder, would be the same for the next number.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

int WINAPI StartDoc(HDC hdc, const DOCINFO *lpdi)
{
    static std::atomic<int> nextJob{1};
    auto d = PrinterDC(hdc);
    if (!d || !lpdi)
        return SP_ERROR;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    PrintJob *job = d->job.get();
    if (job->inDoc)
        return SP_ERROR;
    job->title = lpdi->lpszDocName ? lpdi->lpszDocName : "";
    // The document's own output comes before the one given to CreateDC.
    std::string file = lpdi->lpszOutput && *lpdi->lpszOutput ? lpdi->lpszOutput : job->portOutput;
    if (!file.empty()) {
        // The file the job names is replaced.
        job->path = PlatformResolvePath(file.c_str());
        // keep also stops EndDoc from sending the file to CUPS when the device is a CUPS one.
        job->keep = true;
        job->fd = open(job->path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } else if (job->toCups) {
        std::string dir = PlatformTempFolder();
        if (dir.empty())
            return SP_ERROR;
        char name[64];
        snprintf(name, sizeof name, "print-%d-%d.pdf", (int)getpid(), nextJob.load());
        job->path = dir + name;
        job->keep = false;
        job->fd = open(job->path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } else {
        job->keep = true;
        job->fd = OpenAutoNamed(job->title, &job->path);
    }
    if (job->fd < 0) {
        job->path.clear();
        return SP_ERROR;
    }
    job->pdf = cairo_pdf_surface_create_for_stream(WritePdf, job, job->paperWpt, job->paperHpt);
    // On failure cairo answers a surface in an error state and not null, so the status is what
    // tells. DropDocument then also removes the file just created.
    if (cairo_surface_status(job->pdf) != CAIRO_STATUS_SUCCESS) {
        DropDocument(job);
        return SP_ERROR;
    }
    if (!job->title.empty())
        cairo_pdf_surface_set_metadata(job->pdf, CAIRO_PDF_METADATA_TITLE, job->title.c_str());
    job->inDoc = true;
    // The job number is above zero, as callers expect of success, and a failed start does not use
    // one up.
    return nextJob++;
}

int WINAPI StartPage(HDC hdc)
{
    auto d = PrinterDC(hdc);
    if (!d)
        return SP_ERROR;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    PrintJob *job = d->job.get();
    if (!job->inDoc || job->inPage)
        return SP_ERROR;
    // Running out of memory leaves the document open, with no page started.
    job->page = NewBitmap(job->pageW, job->pageH, PF_32, nullptr);
    if (!job->page)
        return SP_OUTOFMEMORY;
    // Bytes of 0xFF make white paper; what is not drawn on stays white.
    memset(job->page->bits, 0xFF, (size_t)job->page->stride * (size_t)job->page->height);
    job->inPage = true;
    return 1;
}

// Writes the page into the PDF in bands, asking the abort procedure
// between bands whether to go on. False when it said stop.
static bool OutputPage(HDC hdc, PrintJob *job, std::unique_lock<std::recursive_mutex> &dcLock)
{
    const int bands = 8;
    BitmapObj *bm = job->page.get();
    // Rounded up so that eight bands cover the page: 3507 rows give bands of 439, and the last has
    // 434.
    int bandH = (bm->height + bands - 1) / bands;
    cairo_t *cr = cairo_create(job->pdf);
    // From here on cairo is addressed in the page's pixels, which the scale turns into points.
    cairo_scale(cr, 72.0 / job->dpiX, 72.0 / job->dpiY);
    bool go = true;
    for (int y = 0; y < bm->height && go; y += bandH) {
        if (job->abortProc) {
            // The procedure may pump messages; it runs without the DC's lock.
            ABORTPROC proc = job->abortProc;
            // This releases one level of a recursive lock, so the caller must hold it exactly once
            // or other threads stay shut out.
            dcLock.unlock();
            go = proc(hdc, 0) != FALSE;
            dcLock.lock();
            // The procedure may have called AbortDoc or EndDoc, which clears inPage and lets the
            // page go. Leaving at once avoids reading bm again after that.
            if (!go || !job->inPage)
                break;
        }
        int h = std::min(bandH, bm->height - y);
        // The image uses the band's rows in place, without a copy. Rows are counted from the start
        // of bits, so the page must be stored top row first.
        cairo_surface_t *img = cairo_image_surface_create_for_data(bm->bits + (size_t)y * bm->stride, CAIRO_FORMAT_RGB24,
                                                                   bm->width, h, bm->stride);
        cairo_set_source_surface(cr, img, 0, y);
        cairo_paint(cr);
        cairo_surface_destroy(img);
    }
    // The page is put out once its bands are painted; a stopped one is not.
    if (go)
        cairo_show_page(cr);
    cairo_destroy(cr);
    return go && job->inPage;
}

int WINAPI EndPage(HDC hdc)
{
    auto d = PrinterDC(hdc);
    if (!d)
        return SP_ERROR;
    std::unique_lock<std::recursive_mutex> g(d->lock);
    PrintJob *job = d->job.get();
    if (!job->inPage)
        return SP_ERROR;
    if (!OutputPage(hdc, job, g)) {
        // If the procedure called AbortDoc itself, the document is already dropped and inDoc is
        // false.
        if (job->inDoc)
            DropDocument(job);
        return SP_APPABORT;
    }
    job->inPage = false;
    job->page = nullptr;
    // Write errors do not surface while painting, so a full disk is noticed here, and the document
    // goes with it.
    if (cairo_surface_status(job->pdf) != CAIRO_STATUS_SUCCESS) {
        DropDocument(job);
        return SP_OUTOFDISK;
    }
    return 1;
}

int WINAPI EndDoc(HDC hdc)
{
    auto d = PrinterDC(hdc);
    if (!d)
        return SP_ERROR;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    PrintJob *job = d->job.get();
    if (!job->inDoc)
        return SP_ERROR; // also after AbortDoc
    // A page without its EndPage is thrown away and does not reach the PDF.
    if (job->inPage) {
        job->inPage = false;
        job->page = nullptr;
    }
    // Finishing writes the end of the PDF through WritePdf, so it must come before the close, and
    // the status is read after it to catch errors in those last writes.
    cairo_surface_finish(job->pdf);
    bool ok = cairo_surface_status(job->pdf) == CAIRO_STATUS_SUCCESS;
    // close stands first in the condition so that it runs even when ok is already false; it can
    // report a late write error itself.
    ok = close(job->fd) == 0 && ok;
    job->fd = -1;
    cairo_surface_destroy(job->pdf);
    job->pdf = nullptr;
    job->inDoc = false;
    if (!ok) {
        unlink(job->path.c_str());
        job->path.clear();
        return SP_OUTOFDISK;
    }
    int result = 1;
    if (job->toCups && !job->keep) {
        // cupsPrintFile answers a job number, or 0 on failure. The temporary file is removed
        // either way.
        int id = cupsPrintFile(job->device.c_str(), job->path.c_str(), job->title.empty() ? "Pellora" : job->title.c_str(), 0, nullptr);
        unlink(job->path.c_str());
        result = id > 0 ? 1 : SP_ERROR;
    }
    // Forgetting the path detaches the job from a PDF that is to be kept.
    job->path.clear();
    return result;
}

int WINAPI AbortDoc(HDC hdc)
{
    auto d = PrinterDC(hdc);
    if (!d)
        return SP_ERROR;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // Fails when no document is open, so a second AbortDoc in a row is an error.
    if (!d->job->inDoc)
        return SP_ERROR;
    DropDocument(d->job.get());
    return 1;
}

int WINAPI Escape(HDC hdc, int nEscape, int cbInput, LPCSTR lpvIn, LPVOID lpvOut)
{
    (void)cbInput;
    (void)lpvOut;
    if (!GdiGetDC(hdc))
        return 0;
    // The answer is 0 for a valid DC too, which tells callers that the escape is not supported.
    switch (nEscape) {
    case QUERYESCSUPPORT: return 0; // no escapes beyond the documented calls
    default: (void)lpvIn; return 0;
    }
}
