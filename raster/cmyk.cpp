// CMYK separation: the nine tables of a calibration record, the row
// conversion in both directions, and the CLT and CLC files.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "raster/cmyk.h"

#include "imagestore/imagestore.h"
#include "shell/shell.h"

CMYKCALSTRUCT CMYKCalibration = {
    1, 0, 0, 0, nullptr, {30, 15, 30, 0, 0, 0, 22, 100, 100}, 0, {}, {}, nullptr, CMYKCurveCount,
    nullptr, nullptr, 0, {}, {},
};
static thread_local CMYKCALSTRUCT *ActiveCMYKCal = &CMYKCalibration;
static thread_local CMYKCALSTRUCT *EditedCMYKCal = nullptr;

CMYKCALSTRUCT *GetActiveCMYKCal(void)
{
    return ActiveCMYKCal;
}

void SetActiveCMYKCal(CMYKCALSTRUCT *record)
{
    ActiveCMYKCal = record ? record : &CMYKCalibration;
}

CMYKCALSTRUCT *GetEditedCMYKCal(void)
{
    return EditedCMYKCal;
}

void SetEditedCMYKCal(CMYKCALSTRUCT *record)
{
    EditedCMYKCal = record;
}

char CMYKTableFile[MAX_PATH];
char CMYKCurveFile[MAX_PATH];

// RGB to CMYK with under-colour removal above the black threshold.
static void RGBPixelToCMYK(const BYTE *t, int blue, int green, int red, int *outY, int *outM,
                           int *outC, int *outK)
{
    const BYTE *t0 = t, *t1 = t + 256, *t2 = t + 512, *t3 = t + 768, *t4 = t + 1024, *t5 = t + 1280;
    int c = 255 - red, m = 255 - green, y = 255 - blue, k = 0;
    int n = min(c, min(m, y));
    if (n > CMYKBlackThreshold) {
        c -= n;
        m -= n;
        y -= n;
        k = min(255, n + (25 * n) / 100);
    }
    const int c1 = c, m1 = m, y1 = y;

    m = m1 - t0[c1] - t5[y1];
    if (m < 0) {
        int *lo = y < c ? &y : &c, *hi = y < c ? &c : &y;
        *lo += (*lo - *hi) * m / (*hi - m);
        m = 0;
    }
    y = y - t2[m1] - t1[c1];
    if (y < 0) {
        int *lo = m < c ? &m : &c, *hi = m < c ? &c : &m;
        *lo += (*lo - *hi) * y / (*hi - y);
        y = 0;
    }
    c = c - t3[m1] - t4[y1];
    if (c < 0) {
        int *lo = y < m ? &y : &m, *hi = y < m ? &m : &y;
        *lo += (*lo - *hi) * c / (*hi - c);
        c = 0;
    }
    *outY = y;
    *outM = m;
    *outC = c;
    *outK = k;
}

// CMYK to RGB: the corrections added back, black, grey balance, output table.
static void CMYKPixelToRGB(const BYTE *t, int y0, int m0, int c0, int black, int *outB, int *outG,
                           int *outR)
{
    const BYTE *t0 = t, *t1 = t + 256, *t2 = t + 512, *t3 = t + 768, *t4 = t + 1024, *t5 = t + 1280;
    const BYTE *t6 = t + 1536, *t7 = t + 1792, *t8 = t + 2048;
    int y = y0, m = m0 + t0[c0] + t5[y0], c = c0;
    if (m > 255) {
        int *lo = y < c ? &y : &c, *hi = y < c ? &c : &y;
        *hi += (*lo - *hi) * (m - 255) / (m - *lo);
        m = 255;
    }
    y = y + t1[c0] + t2[m0];
    if (y > 255) {
        int *lo = m < c ? &m : &c, *hi = m < c ? &c : &m;
        *hi += (*lo - *hi) * (y - 255) / (y - *lo);
        y = 255;
    }
    c = c + t3[m0] + t4[y0];
    if (c > 255) {
        int *lo = y < m ? &y : &m, *hi = y < m ? &m : &y;
        *hi += (*lo - *hi) * (c - 255) / (c - *lo);
        c = 255;
    }

    int k = t7[black];
    c += ((255 - c) * k + 255) >> 8;
    m += ((255 - m) * k + 255) >> 8;
    y += ((255 - y) * k + 255) >> 8;

    // Grey balance: the largest and the middle ink are pulled toward the
    // smallest by table 6 of their distance from it.
    int *a = &c, *b = &m, *hi;
    if (m < c) {
        a = &m;
        b = &c;
    }
    if (*a > y) {
        hi = a;
        a = &y;
    } else {
        hi = &y;
    }
    if (*b > *hi) {
        int *s = b;
        b = hi;
        hi = s;
    }
    *hi -= t6[*hi - *a];
    *b -= t6[*b - *a];

    *outB = 255 - t8[max(y, 0)];
    *outG = 255 - t8[max(m, 0)];
    *outR = 255 - t8[max(c, 0)];
}

// The record argument is not used: every thread converts through its own
// active record. CMYK pixels are yellow, magenta, cyan, black and, with five
// bytes, alpha; RGB pixels are blue, green, red, alpha. The buffer holds
// count x max(4, bytesPerPixel) bytes.
void ConvertCMYKRow(CMYKCALSTRUCT *record, BYTE *pixels, DWORD count, DWORD bytesPerPixel,
                    int direction)
{
    (void)record;
    const BYTE *tables = &ActiveCMYKCal->table[0][0];
    const DWORD n = bytesPerPixel >= 5 ? 5 : 4;
    if (direction == CMYK_TO_RGB) {
        for (DWORD i = 0; i < count; i++) {
            const BYTE *in = pixels + i * n;
            BYTE alpha = n == 5 ? in[4] : 0;
            int b, g, r;
            CMYKPixelToRGB(tables, in[0], in[1], in[2], in[3], &b, &g, &r);
            BYTE *out = pixels + i * 4;
            out[0] = (BYTE)b;
            out[1] = (BYTE)g;
            out[2] = (BYTE)r;
            out[3] = alpha;
        }
    } else {
        for (DWORD i = count; i-- > 0;) {
            const BYTE *in = pixels + i * 4;
            BYTE alpha = in[3];
            int y, m, c, k;
            RGBPixelToCMYK(tables, in[0], in[1], in[2], &y, &m, &c, &k);
            BYTE *out = pixels + i * n;
            out[0] = (BYTE)y;
            out[1] = (BYTE)m;
            out[2] = (BYTE)c;
            out[3] = (BYTE)k;
            if (n == 5)
                out[4] = alpha;
        }
    }
}

extern "C" void PBConvertCMYKtoRGB(BYTE *pixels, int count, DWORD bytesPerPixel)
{
    if (count > 0)
        ConvertCMYKRow(nullptr, pixels, (DWORD)count, bytesPerPixel, CMYK_TO_RGB);
}

void ConvertCMYKRowOfImage(IMAGEWINSTRUCT *image, BYTE *pixels, DWORD count)
{
    ConvertCMYKRow(GetActiveCMYKCal(), pixels, count, image->bytesPerPixel, CMYK_TO_RGB);
}

double SlopeBetween(int x0, int y0, int x1, int y1)
{
    if (x0 == x1)
        return 1000.0;
    return (double)(y1 - y0) / (double)(x1 - x0);
}

// Table t at x; control points read from a file may lie outside the table.
static int TableAt(const CMYKCALSTRUCT *record, int t, int x)
{
    return record->table[t][x < 0 ? 0 : x > 255 ? 255 : x];
}

static FLOAT SlopeAt(const CMYKCALSTRUCT *record, int t, int x)
{
    return (FLOAT)SlopeBetween(x - 1, TableAt(record, t, x - 1), x + 1, TableAt(record, t, x + 1));
}

void SetDefaultControlPoints(CMYKCALSTRUCT *record, int curve)
{
    if (curve < 0 || curve >= CMYKCurveCount)
        return;
    if (record->pointCount < 3) {
        record->pointCount = 3;
        for (int t = 0; t < CMYKCurveCount; t++) {
            record->point[t][0].x = 0;
            record->point[t][1].x = 128;
            record->point[t][2].x = 255;
        }
    }
    const int count = min(record->pointCount, CMYKMaxPoints);
    for (int j = 0; j < count; j++) {
        CMYKPOINTSTRUCT *p = &record->point[curve][j];
        p->y = TableAt(record, curve, p->x);
        if (j > 0 && j < count - 1)
            p->slope = SlopeAt(record, curve, p->x);
    }
}

// A double that is not a number gives 0; others saturate to the 32-bit range.
static int TruncateSaturated(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return (int)-2147483647 - 1;
    return (int)v;
}

// The gamma curve of one table between its two end entries; entry 254 takes
// the full distance.
static void BuildGammaTable(BYTE *table, int gamma)
{
    const int d = table[255] - table[0];
    const double ad = d < 0 ? -d : d;
    const double e = 100.0 / gamma;
    const double k = pow(ad, 1.0 - e);
    double x = ad;
    for (int i = 254; i >= 1; i--) {
        int v = TruncateSaturated(pow(x, e) * k + 0.5);
        table[i] = (BYTE)(d >= 0 ? table[0] + v : table[0] - v);
        x -= ad * 0.00392156862745098;
    }
}

void BuildCMYKTables(CMYKCALSTRUCT *record)
{
    for (int t = 0; t < 7; t++)
        for (int i = 0; i < 256; i++)
            record->table[t][i] = (BYTE)((long long)i * record->param[t] / 100);
    for (int t = 7; t < 9; t++) {
        record->table[t][255] = 255;
        BuildGammaTable(record->table[t], record->param[t]);
    }
    for (int t = 0; t < CMYKCurveCount; t++)
        SetDefaultControlPoints(record, t);
}

// A text file read whole, and decimal numbers taken from it one by one as
// the C library's "%d" takes them: white space skipped, then an optional
// sign and at least one digit. A value that cannot be read stops the reader
// where it stands.
struct NumberReader {
    std::string text;
    size_t at = 0;

    bool Next(int *value)
    {
        const char *p = text.c_str() + at;
        while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
            p++;
        bool negative = false;
        if (*p == '+' || *p == '-')
            negative = *p++ == '-';
        if (*p < '0' || *p > '9')
            return false;
        long long v = 0;
        while (*p >= '0' && *p <= '9') {
            if (v < 0x7fffffffLL)
                v = v * 10 + (*p - '0');
            p++;
        }
        if (v > 0x7fffffffLL)
            v = 0x7fffffffLL;
        *value = (int)(negative ? -v : v);
        at = (size_t)(p - text.c_str());
        return true;
    }
};

// Room for one number of a CLT or CLC file with its separators: more than
// twice the widest field the program writes.
#define CMYKNumberChars 16
#define CMYKTableChars ((CMYKCurveCount * 256 + CMYKCurveCount) * CMYKNumberChars)
#define CMYKCurveChars (CMYKMaxPoints * 2 * CMYKCurveCount * CMYKNumberChars)

// The first `limit` bytes of a regular file: the readers take no more
// numbers than that holds, and a device or a FIFO holds no table.
static bool ReadTextFile(const char *path, std::string *text, size_t limit)
{
    HANDLE f = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    if (GetFileType(f) != FILE_TYPE_DISK) {
        CloseHandle(f);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    text->clear();
    char buf[8192];
    DWORD got = 0;
    while (text->size() < limit && ReadFile(f, buf, (DWORD)min(sizeof buf, limit - text->size()), &got, nullptr) &&
           got > 0)
        text->append(buf, got);
    CloseHandle(f);
    return true;
}

// The control points of a CLC file, one line of nine x, y pairs per point.
// The record holds 128 points a curve: reading stops there.
static void ReadControlPoints(NumberReader *in, CMYKCALSTRUCT *record)
{
    record->pointCount = 0;
    while (record->pointCount < CMYKMaxPoints) {
        int xy[2 * CMYKCurveCount];
        int got = 0;
        while (got < 2 * CMYKCurveCount && in->Next(&xy[got]))
            got++;
        if (got < 2 * CMYKCurveCount)
            break;
        const int j = record->pointCount;
        for (int t = 0; t < CMYKCurveCount; t++) {
            record->point[t][j].x = xy[2 * t];
            record->point[t][j].y = xy[2 * t + 1];
        }
        const int x = record->point[0][j].x;
        if (x != 0 && x != 255)
            for (int t = 0; t < CMYKCurveCount; t++)
                record->point[t][j].slope = SlopeAt(record, t, x);
        record->pointCount = j + 1;
    }
}

int ReadCMYKTables(const char *cltPath, char *clcPath, CMYKCALSTRUCT *record)
{
    NumberReader in;
    if (!ReadTextFile(cltPath, &in.text, CMYKTableChars))
        return SaveLastError(-2);
    bool dropCurves = false;
    for (int t = 0; t < CMYKCurveCount; t++) {
        for (int i = 0; i < 256; i++) {
            int v;
            if (!dropCurves && in.Next(&v)) {
                record->table[t][i] = (BYTE)v;
            } else {
                dropCurves = true;
                record->table[t][i] = (BYTE)i;
            }
        }
    }
    for (int p = 0; p < CMYKCurveCount && !dropCurves; p++) {
        int v;
        if (!in.Next(&v))
            break;
        record->param[p] = v;
    }

    if (dropCurves && clcPath)
        clcPath[0] = 0;
    NumberReader curves;
    if (!dropCurves && clcPath && clcPath[0] && ReadTextFile(clcPath, &curves.text, CMYKCurveChars)) {
        ReadControlPoints(&curves, record);
    } else {
        record->pointCount = 0;
        for (int t = 0; t < CMYKCurveCount; t++)
            SetDefaultControlPoints(record, t);
    }
    return 0;
}

// Appends the formatted value and checks that it took exactly width characters.
static bool PutField(std::string *out, const char *format, int value, int width)
{
    char buf[32];
    int n = snprintf(buf, sizeof buf, format, value);
    if (n != width)
        return false;
    out->append(buf, (size_t)n);
    return true;
}

static int FormatTableFile(std::string *out, const CMYKCALSTRUCT *record)
{
    for (int t = 0; t < CMYKCurveCount; t++) {
        for (int i = 0; i < 256; i++) {
            if (i > 0 && i % 20 == 0)
                out->append("\r\n");
            if (!PutField(out, "%4d", record->table[t][i], 4))
                return -2;
        }
        out->append("\r\n");
    }
    for (int p = 0; p < CMYKCurveCount; p++)
        if (!PutField(out, "%6d", record->param[p], 6))
            return -2;
    out->append("\r\n");
    return 0;
}

static int FormatCurveFile(std::string *out, const CMYKCALSTRUCT *record)
{
    const int count = min(record->pointCount, CMYKMaxPoints);
    for (int j = 0; j < count; j++) {
        char line[200];
        int len = 0;
        for (int t = 0; t < CMYKCurveCount; t++)
            len += snprintf(line + len, sizeof line - len, "%4d%4d", record->point[t][j].x,
                            record->point[t][j].y);
        if (len != 72)
            return -2;
        out->append(line, (size_t)len);
        out->append("\r\n");
    }
    return 0;
}

// Writes the text whole beside the file and renames it over the file: -2
// with the system error kept when that fails, the old file left as it was.
static int WriteTextFile(const char *path, const std::string &text)
{
    SAFEFILESTRUCT safe;
    HANDLE f = CreateSafeFile(&safe, path, GENERIC_WRITE);
    if (f == INVALID_HANDLE_VALUE)
        return SaveLastError(-2);
    DWORD written = 0;
    bool ok = WriteFile(f, text.data(), (DWORD)text.size(), &written, nullptr) && written == text.size();
    if (!CloseHandle(f))
        ok = false;
    if (!ok) {
        SaveLastError(-2);
        DiscardSafeFile(&safe);
        return -2;
    }
    return CommitSafeFile(&safe) == ERR_OK ? 0 : -2;
}

// Lines end in carriage return and line feed whatever the open mode says:
// the files are the same bytes on every system. A value that does not take
// its field's width fails the write before the file is touched.
int WriteCMYKTables(const char *cltPath, const char *clcPath, const CMYKCALSTRUCT *record,
                    const char *openMode)
{
    (void)openMode;
    std::string table;
    if (FormatTableFile(&table, record) != 0)
        return -2;
    int rc = WriteTextFile(cltPath, table);
    if (rc != 0 || !clcPath || !clcPath[0])
        return rc;
    std::string curves;
    if (FormatCurveFile(&curves, record) != 0)
        return -2;
    return WriteTextFile(clcPath, curves);
}

// The program folder, ending in a separator; empty when it cannot hold a
// file name of 11 characters.
static void ProgramFolder(char *folder, size_t size)
{
    char path[MAX_PATH] = "";
    DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path)
        path[0] = 0;
    char *slash = nullptr;
    for (char *p = path; *p; p++)
        if (*p == '\\' || *p == '/')
            slash = p;
    if (slash)
        slash[1] = 0;
    if (!slash || strlen(path) + 12 > size)
        path[0] = 0;
    snprintf(folder, size, "%s", path);
}

void InitCMYKTables(int start)
{
    char folder[MAX_PATH - 11];
    ProgramFolder(folder, sizeof folder);
    snprintf(CMYKTableFile, sizeof CMYKTableFile, "%sDEFAULT.CLT", folder);
    snprintf(CMYKCurveFile, sizeof CMYKCurveFile, "%sDEFAULT.CLC", folder);
    if (start && ReadCMYKTables(CMYKTableFile, CMYKCurveFile, &CMYKCalibration) != 0)
        BuildCMYKTables(&CMYKCalibration);
    CMYKCalibration.flags |= CMYKCAL_LOADED;
}
