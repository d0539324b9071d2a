// Printer DCs and print jobs to a PDF file, read back with pdfinfo and
// pdftoppm.
#include "gdi_support.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

static std::string Shell(const std::string &cmd)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

static std::string TempPdf(const char *name)
{
    return std::string(PELLORA_BINARY_DIR) + "/" + name;
}

static HDC PdfPrinter(short paper, short dpi, bool landscape = false)
{
    DEVMODE dm;
    memset(&dm, 0, sizeof dm);
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_PAPERSIZE | DM_PRINTQUALITY | DM_ORIENTATION;
    dm.dmPaperSize = paper;
    dm.dmPrintQuality = dpi;
    dm.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    return CreateDC("WINSPOOL", "Print to file (PDF)", nullptr, &dm);
}

static int bandCalls;
static BOOL CALLBACK CountBands(HDC, int) { bandCalls++; return TRUE; }
static BOOL CALLBACK StopAtOnce(HDC, int) { return FALSE; }

TEST(GdiPrinter, TwoPagesToAPdfFile)
{
    std::string path = TempPdf("gdi_two_pages.pdf");
    unlink(path.c_str());
    HDC dc = PdfPrinter(DMPAPER_LETTER, 150);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 150);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 1275);  // 8.5 in
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 1650); // 11 in
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1275 - 2 * GetDeviceCaps(dc, PHYSICALOFFSETX));
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
    EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_BITBLT);
    bandCalls = 0;
    EXPECT_GT(SetAbortProc(dc, CountBands), 0);
    DOCINFO di = {sizeof di, "Two pages", path.c_str(), nullptr, 0};
    ASSERT_GT(StartDoc(dc, &di), 0);
    for (int page = 0; page < 2; page++) {
        ASSERT_GT(StartPage(dc), 0);
        // A black square an inch wide, one inch in, on the first page only.
        if (page == 0) {
            RECT r = {150, 150, 300, 300};
            FillRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
        }
        TextOut(dc, 150, 600, "Page", 4);
        ASSERT_GT(EndPage(dc), 0);
    }
    EXPECT_GT(bandCalls, 2); // called during the output of each page
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    std::string info = Shell("pdfinfo '" + path + "'");
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Two pages"), std::string::npos) << info;
    // The square is where it was drawn: pdftoppm at 15 dpi, pixel (20, 20)
    // of the first page is black, (5, 5) white.
    std::string ppm = Shell("pdftoppm -r 15 -f 1 -l 1 -gray '" + path + "'");
    ASSERT_GT(ppm.size(), 100u);
    size_t hdr = 0;
    for (int nl = 0; nl < 3 && hdr < ppm.size(); hdr++)
        nl += ppm[hdr] == '\n';
    int width = 0;
    sscanf(ppm.c_str(), "P5 %d", &width);
    if (width == 0)
        sscanf(ppm.c_str(), "P5\n%d", &width);
    ASSERT_GT(width, 100);
    EXPECT_LT((unsigned char)ppm[hdr + 22 * width + 22], 64);
    EXPECT_GT((unsigned char)ppm[hdr + 5 * width + 5], 192);
    if (!HasFailure()) unlink(path.c_str());
}

TEST(GdiPrinter, LandscapeA4Size)
{
    std::string path = TempPdf("gdi_landscape.pdf");
    HDC dc = PdfPrinter(DMPAPER_A4, 100, true);
    DOCINFO di = {sizeof di, "A4", path.c_str(), nullptr, 0};
    ASSERT_GT(StartDoc(dc, &di), 0);
    StartPage(dc);
    EndPage(dc);
    EndDoc(dc);
    DeleteDC(dc);
    std::string info = Shell("pdfinfo '" + path + "'");
    EXPECT_NE(info.find("841.89 x 595.276 pts"), std::string::npos) << info;
    if (!HasFailure()) unlink(path.c_str());
}

TEST(GdiPrinter, AbortingEndsTheJobAndEndDocFails)
{
    std::string path = TempPdf("gdi_aborted.pdf");
    HDC dc = PdfPrinter(DMPAPER_A5, 72);
    DOCINFO di = {sizeof di, "Aborted", path.c_str(), nullptr, 0};
    EXPECT_EQ(StartPage(dc), SP_ERROR); // no document yet
    ASSERT_GT(StartDoc(dc, &di), 0);
    EXPECT_EQ(StartDoc(dc, &di), SP_ERROR); // one at a time
    StartPage(dc);
    EXPECT_GT(AbortDoc(dc), 0);
    EXPECT_LE(EndDoc(dc), 0);
    EXPECT_NE(access(path.c_str(), F_OK), 0); // nothing left behind
    // The abort procedure stopping the output aborts the job.
    SetAbortProc(dc, StopAtOnce);
    ASSERT_GT(StartDoc(dc, &di), 0);
    StartPage(dc);
    EXPECT_LE(EndPage(dc), 0);
    EXPECT_LE(EndDoc(dc), 0);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    // The output of CreateDC names the file, unless it is a port.
    std::string viaPort = TempPdf("gdi_port.pdf");
    HDC named = CreateDC("WINSPOOL", "Print to file (PDF)", viaPort.c_str(), nullptr);
    DOCINFO plain = {sizeof plain, "C:\\images\\photo.tga", nullptr, nullptr, 0};
    ASSERT_GT(StartDoc(named, &plain), 0);
    StartPage(named);
    EndPage(named);
    EXPECT_GT(EndDoc(named), 0);
    EXPECT_EQ(access(viaPort.c_str(), F_OK), 0);
    unlink(viaPort.c_str());
    DeleteDC(named);
    DeleteDC(dc);
    // Without a file named anywhere the PDF is named after the document,
    // in PELLORA_PRINT_DIR, and never replaces a file.
    setenv("PELLORA_PRINT_DIR", PELLORA_BINARY_DIR, 1);
    std::string first = TempPdf("photo.pdf"), second = TempPdf("photo-1.pdf");
    unlink(first.c_str());
    unlink(second.c_str());
    for (int k = 0; k < 2; k++) {
        named = CreateDC("WINSPOOL", "Print to file (PDF)", "FILE:", nullptr);
        ASSERT_GT(StartDoc(named, &plain), 0);
        StartPage(named);
        EndPage(named);
        EXPECT_GT(EndDoc(named), 0);
        DeleteDC(named);
    }
    EXPECT_EQ(access(first.c_str(), F_OK), 0);
    EXPECT_EQ(access(second.c_str(), F_OK), 0);
    unlink(first.c_str());
    unlink(second.c_str());
    unsetenv("PELLORA_PRINT_DIR");
    // Headless, only the file device exists.
    EXPECT_EQ(CreateDC("WINSPOOL", "Some Printer", nullptr, nullptr), nullptr);
}
