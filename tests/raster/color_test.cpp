// Colour records: the three models kept in step, with the worked values.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "imagestore/imagestore.h"
#include "raster/cmyk.h"
#include "raster/color.h"
#include "display/display.h"
#include "support/storeimage.h"

namespace {

// The Windows colour dialog as the user answers it: with the colour told.
int DialogAnswer = 1;
// Globals, because the hook receives only the owner and the colour. Red is the highest of the
// three colour bytes: 0x12, 0x34, 0x56 makes 0x00123456.
DWORD DialogColor, DialogGiven;
// Keeps the colour the dialog was opened with and overwrites it only for answer 1, so a cancel
// leaves the caller's value alone.
int AnswerColorDialog(HWND owner, DWORD *color)
{
    (void)owner;
    DialogGiven = *color;
    if (DialogAnswer == 1)
        *color = DialogColor;
    return DialogAnswer;
}

// Clears the whole record first, so that hue, inks and spare bytes start at 0 and whole records
// can be compared with memcmp.
COLORSTRUCT Rgb(int r, int g, int b, int a = 255)
{
    COLORSTRUCT c;
    memset(&c, 0, sizeof c);
    c.red = (BYTE)r;
    c.green = (BYTE)g;
    c.blue = (BYTE)b;
    c.alpha = (BYTE)a;
    return c;
}

struct RgbCase {
    int r, g, b;
    int hue, lightness, saturation;  // record bytes after mode 0
    int y, m, c, k;
    // These differ from r, g, b where the HLS bytes lose precision: red has lightness (255 + 0) /
    // 2 = 127, and twice 127 is 254.
    int backR, backG, backB;         // mode 1 from those HLS bytes
};

TEST(ColorRecord, RgbToHlsToRgbAndCmyk)
{
    // Black equals the smallest ink and is not taken out of the others: grey 128 gives 127 four
    // times. Yellow's hue, a sixth of the circle, rounds up to 43, slightly past yellow, so red
    // returns as 250, not 254.
    const RgbCase cases[] = {
        {255, 0, 0, 0, 127, 255, 255, 255, 0, 0, 254, 0, 0},
        {0, 255, 0, 85, 127, 255, 255, 0, 255, 0, 0, 254, 0},
        {0, 0, 255, 170, 127, 255, 0, 255, 255, 0, 0, 0, 254},
        {255, 255, 0, 43, 127, 255, 255, 0, 0, 0, 250, 254, 0},
        {128, 128, 128, 0, 128, 0, 127, 127, 127, 127, 128, 128, 128},
        {255, 255, 255, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255},
    };
    for (const RgbCase &t : cases) {
        SCOPED_TRACE(testing::Message() << t.r << "," << t.g << "," << t.b);
        COLORSTRUCT c = Rgb(t.r, t.g, t.b, 200);
        ConvertColorRecord(&c, COLOR_FROM_RGB);
        EXPECT_EQ(c.hue, t.hue);
        EXPECT_EQ(c.lightness, t.lightness);
        EXPECT_EQ(c.saturation, t.saturation);
        EXPECT_EQ(c.hlsAlpha, 200);
        EXPECT_EQ(c.yellow, t.y);
        EXPECT_EQ(c.magenta, t.m);
        EXPECT_EQ(c.cyan, t.c);
        EXPECT_EQ(c.black, t.k);
        EXPECT_EQ(c.cmykAlpha, 200);
        ConvertColorRecord(&c, COLOR_FROM_HLS);
        EXPECT_EQ(c.red, t.backR);
        EXPECT_EQ(c.green, t.backG);
        EXPECT_EQ(c.blue, t.backB);
    }
}

TEST(ColorRecord, GreysKeepTheirHueByte)
{
    for (int v : {0, 77, 128, 255}) {
        COLORSTRUCT c = Rgb(v, v, v);
        // A grey has no hue of its own, so the byte set here must survive both conversions and not
        // fall back to 0.
        c.hue = 99;
        ConvertColorRecord(&c, COLOR_FROM_RGB);
        EXPECT_EQ(c.hue, 99);
        EXPECT_EQ(c.saturation, 0);
        // Equal inks without black give the same grey again: for 77 each ink is 178, and 255 - 178
        // = 77.
        c.yellow = c.magenta = c.cyan = (BYTE)(255 - v);
        c.black = 0;
        ConvertColorRecord(&c, COLOR_FROM_CMYK);
        EXPECT_EQ(c.hue, 99);
    }
}

TEST(ColorRecord, FromCmykKeepsTheInksAndCopiesAlpha)
{
    COLORSTRUCT c;
    memset(&c, 0, sizeof c);
    // Full cyan takes red to 0; green and blue lose only the black, 255 - 128 = 127.
    c.cyan = 255;
    c.black = 128;
    c.cmykAlpha = 77;
    ConvertColorRecord(&c, COLOR_FROM_CMYK);
    EXPECT_EQ(c.red, 0);
    EXPECT_EQ(c.green, 127);
    EXPECT_EQ(c.blue, 127);
    EXPECT_EQ(c.alpha, 77);
    EXPECT_EQ(c.hlsAlpha, 77);
    EXPECT_EQ(c.cyan, 255);
    EXPECT_EQ(c.black, 128);

    // Black given as K alone converts to RGB black; back from RGB it is all inks.
    COLORSTRUCT k;
    memset(&k, 0, sizeof k);
    k.black = 255;
    ConvertColorRecord(&k, COLOR_FROM_CMYK);
    EXPECT_EQ(k.red + k.green + k.blue, 0);
    ConvertColorRecord(&k, COLOR_FROM_RGB);
    // The AND is 255 only if all four ink bytes are 255.
    EXPECT_EQ(k.cyan & k.magenta & k.yellow & k.black, 255);
}

TEST(ColorRecord, FromHlsLeavesAlphaAndOtherModesChangeNothing)
{
    COLORSTRUCT c = Rgb(10, 20, 30, 40);
    ConvertColorRecord(&c, COLOR_FROM_RGB);
    // The two alphas are made different, so a copy in either direction would show.
    c.hlsAlpha = 9;
    ConvertColorRecord(&c, COLOR_FROM_HLS);
    EXPECT_EQ(c.alpha, 40);
    EXPECT_EQ(c.hlsAlpha, 9);
    c.spare[0] = 0x5a;
    COLORSTRUCT before = c;
    ConvertColorRecord(&c, 3);
    EXPECT_EQ(memcmp(&c, &before, sizeof c), 0);
}

TEST(ColorRecord, HueByteRoundTrips)
{
    for (int b = 0; b < 256; b++)
        EXPECT_EQ(HueToByte(ByteToHue(b)), b);
    // A hue has 1536 steps, so one byte step covers about six. The difference does not wrap: a hue
    // near 1535 must not become byte 0, although both are nearly red.
    for (int h = 0; h < 1536; h++)
        EXPECT_LE(abs(ByteToHue(HueToByte(h)) - h), 4) << h;
    EXPECT_EQ(ByteToHue(255), 1535);
}

TEST(ColorRecord, RgbTableExpandsInPlace)
{
    // Room for 256 records of 16 bytes, over a table of 3-byte entries. Expansion has to run from
    // the last entry down: record 1 fills bytes 16 to 31, where entries 5 to 10 lie.
    BYTE buffer[4096];
    memset(buffer, 0xee, sizeof buffer);
    for (int k = 0; k < 256; k++) {
        buffer[3 * k] = (BYTE)k;            // blue
        buffer[3 * k + 1] = (BYTE)(255 - k);  // green
        buffer[3 * k + 2] = (BYTE)(k / 2);  // red
    }
    // The only grey in the table. Its record lands on old table bytes, so a hue kept from the
    // buffer would be a stray value; 0 is expected.
    buffer[3 * 7] = buffer[3 * 7 + 1] = buffer[3 * 7 + 2] = 90;  // a grey
    RGBTableToColorRecords(buffer);
    const COLORSTRUCT *rec = (const COLORSTRUCT *)buffer;
    for (int k = 0; k < 256; k++) {
        COLORSTRUCT want = k == 7 ? Rgb(90, 90, 90) : Rgb(k / 2, 255 - k, k);
        want.hue = 0;
        ConvertColorRecord(&want, COLOR_FROM_RGB);
        EXPECT_EQ(memcmp(&rec[k], &want, 13), 0) << k;
        // The table takes 768 bytes, the space of 48 records; beyond it the spare bytes keep the
        // 0xee fill.
        if (k >= 48) {  // below that the spare bytes still hold table entries
            EXPECT_EQ(rec[k].spare[0], 0xee);
        }
    }
    EXPECT_EQ(rec[7].hue, 0);
}

TEST(ColorRecord, SwatchFrameIsTwoRings)
{
    const int w = 6, h = 5;
    DWORD px[w * h];
    // A value that is neither light nor dark, so pixels the frame leaves alone read as '.'.
    for (DWORD &p : px)
        p = 0x123456;
    DrawSwatchFrame(px, w, h, w, h, 0, 0);
    // Rows from the top line down (the buffer is bottom-up).
    const char *want[h] = {"LLLLLL", "LDDDDL", "LD..DL", "LDDDDL", "LLLLLL"};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            DWORD p = px[(h - 1 - y) * w + x];
            char got = p == 0x00FFFFFF ? 'L' : p == 0 ? 'D' : '.';
            EXPECT_EQ(got, want[y][x]) << x << "," << y;
        }
    // The last argument switches to ink values, where light and dark swap their numbers.
    DrawSwatchFrame(px, w, h, w, h, 0, 1);
    EXPECT_EQ(px[(h - 1) * w], 0u);           // light is no ink
    EXPECT_EQ(px[(h - 2) * w + 1], 0xFFFFFFFFu);  // dark is full ink
}

TEST(ColorRecord, RefreshTakesTheColourInTheImagesModel)
{
    IMAGEWINSTRUCT image;
    memset(&image, 0, sizeof image);
    image.colorModel = MODEL_CMYK;
    COLORSTRUCT c = Rgb(1, 2, 3, 66);  // stale RGB bytes
    c.yellow = 255;                    // the inks say pure yellow ink: blue 0
    c.hue = 200;
    const COLORSTRUCT before = c;
    // HLS is worked out from the inks here, but its alpha comes from the RGB alpha: cmykAlpha is 0
    // in this record, and 66 is expected.
    RefreshColorRecord(&c, &image);
    EXPECT_EQ(c.hue, 43);  // yellow
    EXPECT_EQ(c.lightness, 127);
    EXPECT_EQ(c.saturation, 255);
    EXPECT_EQ(c.hlsAlpha, 66);
    EXPECT_EQ(memcmp(&c, &before, 4), 0);          // RGB bytes untouched
    EXPECT_EQ(memcmp(&c.yellow, &before.yellow, 5), 0);  // and the inks

    image.colorModel = MODEL_RGB;
    COLORSTRUCT grey = Rgb(50, 50, 50);
    grey.hue = 12;
    RefreshColorRecord(&grey, &image);
    EXPECT_EQ(grey.hue, 12);
    EXPECT_EQ(grey.lightness, 50);
    // The inks of this record are all 0, so a CMYK model would read it as white, with lightness
    // 255.
    RefreshColorRecord(&grey, nullptr);  // the tool state's model
    EXPECT_EQ(grey.lightness, 50);
}

TEST(ColorRecord, PickColorThroughTheWindowsDialog)
{
    COLORSTRUCT c = Rgb(0x12, 0x34, 0x56, 77);
    c.hlsAlpha = 78;
    ColorDialogHook = AnswerColorDialog;
    DialogColor = 0x00FFFF00;  // red 255, green 255, blue 0
    DialogAnswer = 1;
    // Each chooser value must reach the hooked dialog with the same result.
    for (int chooser : {-1, 0, 1}) {
        COLORSTRUCT r = c;
        EXPECT_EQ(PickColor(nullptr, &r, chooser), 1);
        EXPECT_EQ(DialogGiven, 0x00123456u);
        EXPECT_EQ(r.red, 255);
        EXPECT_EQ(r.blue, 0);
        EXPECT_EQ(r.hue, 43);
        EXPECT_EQ(r.yellow, 255);
        EXPECT_EQ(r.alpha, 77);
        // Unlike a plain COLOR_FROM_RGB conversion, which copies alpha to both other models,
        // picking a colour keeps the HLS alpha.
        EXPECT_EQ(r.hlsAlpha, 78);
        EXPECT_EQ(r.cmykAlpha, 77);
    }
    // A grey keeps its hue; a cancel leaves the record as it was.
    COLORSTRUCT g = c;
    g.hue = 9;
    DialogColor = 0x00808080;
    EXPECT_EQ(PickColor(nullptr, &g, 1), 1);
    EXPECT_EQ(g.hue, 9);
    DialogAnswer = 0;
    COLORSTRUCT k = c;
    EXPECT_EQ(PickColor(nullptr, &k, 1), 2);
    EXPECT_EQ(memcmp(&k, &c, sizeof k), 0);
    DialogAnswer = 1;
    // The hook and the answer are global, so they are put back for later tests.
    ColorDialogHook = nullptr;
}

TEST(ColorRecord, CmykImageRowsConvertWithTheImagesPixelSize)
{
    CMYKCALSTRUCT record = CMYKCalibration;
    BuildCMYKTables(&record);
    SetActiveCMYKCal(&record);
    IMAGEWINSTRUCT image;
    memset(&image, 0, sizeof image);
    image.bytesPerPixel = 5;
    // Two five-byte pixels shrink to four bytes each in place, so the alphas 5 and 6 move from
    // offsets 4 and 9 to 3 and 7.
    BYTE row[10] = {0, 0, 100, 0, 5, 0, 0, 0, 255, 6};
    ConvertCMYKRowOfImage(&image, row, 2);
    const BYTE want[8] = {239, 227, 172, 5, 0, 0, 0, 6};
    EXPECT_EQ(memcmp(row, want, 8), 0);
    // The record was made active by address and lives on the stack, so it is withdrawn before the
    // test returns.
    SetActiveCMYKCal(nullptr);
}

// A picture box that keeps the last picture it was shown.
struct Picture {
    DWORD kind = 0, bits = 0, width = 0, height = 0;
    std::vector<DWORD> pixels;
};
Picture Shown;

LRESULT CALLBACK PictureBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == 1424) {
        // Must match the layout the sender fills in, including the two leading words that are
        // skipped here.
        struct Desc {
            DWORD lead[2], kind;
            DWORD *pixels;
            DWORD bits, width, height, spare[3];
        };
        const Desc *d = (const Desc *)lParam;
        Shown.kind = d->kind;
        Shown.bits = d->bits;
        Shown.width = d->width;
        Shown.height = d->height;
        // Copies the pixels, one DWORD each, so that tests can examine them after the message has
        // returned.
        Shown.pixels.assign(d->pixels, d->pixels + (size_t)d->width * d->height);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

HWND PictureBox(int w, int h)
{
    // A class name can be registered only once in a process, so later calls reuse it.
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc = {};
        wc.lpfnWndProc = PictureBoxProc;
        wc.lpszClassName = "TESTPICTUREBOX";
        RegisterClass(&wc);
        registered = true;
    }
    // A popup without a border has a client area of exactly w by h, which the tests expect as the
    // picture size. The caller destroys the window.
    return CreateWindowEx(0, "TESTPICTUREBOX", "", WS_POPUP, 0, 0, w, h, NULL, NULL, NULL, NULL);
}

TEST(ColorSwatch, ShowsTheColourFramedInTheViewOfTheActiveImage)
{
    HWND box = PictureBox(6, 5);
    COLORSTRUCT c = Rgb(200, 100, 50, 30);
    ConvertColorRecord(&c, COLOR_FROM_RGB);
    // An image left open by another test would change the view, so none may be active here.
    ASSERT_EQ(GetActiveImageWindow(), nullptr);
    PaintColorSwatch(box, &c, SWATCH_FRAME);
    EXPECT_EQ(Shown.kind, 3u);
    EXPECT_EQ(Shown.bits, 32u);
    ASSERT_EQ(Shown.width, 6u);
    ASSERT_EQ(Shown.height, 5u);
    EXPECT_EQ(Shown.pixels[2 * 6 + 2], 0x00C86432u);  // inside: blue, green, red, 0
    EXPECT_EQ(Shown.pixels[0], 0x00FFFFFFu);          // outer ring light
    EXPECT_EQ(Shown.pixels[1 * 6 + 1], 0u);           // inner ring dark

    PaintColorSwatch(box, &c, SWATCH_ALPHA);
    EXPECT_EQ(Shown.pixels[0], 0x001E1E1Eu);  // alpha 30 as a grey, unframed

    // Five bytes per pixel make this a CMYK image, and creating it also makes it the active one.
    HWND image = NewStoreImage(4, 4, 5, 0);
    ASSERT_EQ(GetActiveImageWindow(), image);  // a CMYK image shows the inks
    PaintColorSwatch(box, &c, 0);
    EXPECT_EQ(Shown.kind, 19u);
    // Yellow sits in the lowest byte and black in the highest. The inks 205, 155, 55 and black 55
    // make 0x37379BCD.
    EXPECT_EQ(Shown.pixels[7], (DWORD)c.yellow | c.magenta << 8 | c.cyan << 16 | c.black << 24);
    CloseStoreImage(image);
    PaintColorSwatch(nullptr, &c, 0);  // no control: nothing
    DestroyWindow(box);
}

}  // namespace
