// The settings file "zw.ini": one line per settings-table row, the key, a
// comma, the value from column 33, and a comment after ";". Read once at
// start-up and rewritten whole at exit.
#include "shell/shell.h"
#include "imagestore/imagestore.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

// Keeps settings in global variables and moves them to and from a text file through one table,
// whose rows give each setting's key, address, type and built-in text. The built-in texts are
// parsed into the variables during static initialisation, by the same code that later parses the
// file. LoadSettings then composes the folder paths and reads the file over them, so a setting
// missing from the file keeps its earlier value. SaveSettings formats the rows back and replaces
// the file. The table must stay sorted, since lines find their rows by binary search.
char ProgramFolderPath[MAX_PATH];
char PaletteFilePath[MAX_PATH];
char PluginsPath[MAX_PATH];
char QueuePath[MAX_PATH];
char CalibrationPath[MAX_PATH];
char SeparationPath[MAX_PATH];
char ObjectFilePath[MAX_PATH];
char ImageFilePath[MAX_PATH];
char PaletteDefaultName[MAX_PATH];
char HelpFile[MAX_PATH];
char FontSampleString[256];

// The colour rows of the table point into this object, so it must be initialised before
// builtinValues further down stores their built-in colours; within one source file the order of
// definition ensures that.
TOOLSTATESTRUCT ToolStateGlobals = MakeBuiltinToolState();

COLORSTRUCT NewImageCanvasColor;
int DefaultNewImageX, DefaultNewImageY;
int DensitometerDisplayBottom, DensitometerDisplayCoords, DensitometerDisplayTop;
int DensitometerMethod, DensitometerPosition[2], DensitometerRadius, DensitometerVisible;
int DupeHorzOffset, DupeVertOffset;
int GridColor, GridDpi[2], GridFlag, GridFrequency[2], GridOrigin[2], GridShow, GridState;
int GridTopOrigin, GridUnits, HeapMemory, KeyRepeatTimes;  // ImageMemoryFromTotal: the image store's
int LayersDeleteOption, LayersToolboxPosition[2], LayersToolboxVisible;
int MainWindowPosition[4], MainWindowState, MaxShadowDrop;
int MDIWindowColorBlu, MDIWindowColorGrn, MDIWindowColorRed;
int ObjectBitmapRotateMethod, ObjectBitmapScaleMethod, ObjectDragDisplay, ObjectDrawCursor;
int ObjectDrawMode, ObjectDupeOffsetX, ObjectDupeOffsetY, ObjectEditMode = 1;
int ObjectMinFindRadius, ObjectMinNodeDistance, ObjectNodeMarkerRadius;
int PaletteIxEnd, PaletteIxStart, PaletteWindowVisible;
int RulerDpi[2], RulerFlag, RulerGuidesColor, RulerOrigin[2], RulerShowGuides, RulerState;
int RulerTopOrigin, RulerUnits, SaveBitmapsWithObjects, ScrollStep, StatusPalettePatchIncr;
// WarningFlags has no row in the table, so neither ResetSettings nor the file changes it.
int WarningFlags = 214;
int StatusWindowVisible, SystemClipboardDepth, TabletButtonDownDelay, ToolboxPosition[2];

// Rows must ascend by key without regard to case, or bsearch misses some: MaxShadowDrop stands
// before MDIWindowColorBlu because "a" sorts before "d", though a case-sensitive sort would
// reverse them. The type number after the address selects how ReadValue and FormatValue treat the
// variable, so it must suit the variable's C type and element count. The last field is parsed
// exactly like a value from the file.
const SETTINGSSTRUCT SettingsTable[] = {
    {"CanvasColor", 3156, &ToolStateGlobals.canvasColor, 16, 0, 0, 16, 0, "Color of image window background.", sizeof(ToolStateGlobals.canvasColor), "0000000000000000FFFFFFFF00000000"},
    {"DefaultNewImageX", 0, &DefaultNewImageX, 0, 0, 0, 1, 0, "Default New Image Horizontal (x) size.", sizeof(DefaultNewImageX), "640"},
    {"DefaultNewImageY", 0, &DefaultNewImageY, 0, 0, 0, 1, 0, "Default New Image Vertical (y) size.", sizeof(DefaultNewImageY), "480"},
    {"DensitometerDisplayBottom", 2930, &DensitometerDisplayBottom, 0, 0, 0, 1, 0, "Color Model for Bottom Densitometer display.", sizeof(DensitometerDisplayBottom), "2935"},
    {"DensitometerDisplayCoords", 2930, &DensitometerDisplayCoords, 0, 0, 0, 1, 0, "Units for Densitometer Coordinates display.", sizeof(DensitometerDisplayCoords), "2940"},
    {"DensitometerDisplayTop", 2930, &DensitometerDisplayTop, 0, 0, 0, 1, 0, "Color Model for Top Densitometer display.", sizeof(DensitometerDisplayTop), "2932"},
    {"DensitometerMethod", 2930, &DensitometerMethod, 0, 0, 0, 1, 0, "Method used by Densitometer to calculate sample pixel.", sizeof(DensitometerMethod), "2945"},
    {"DensitometerPosition", 2900, DensitometerPosition, 12, 0, 2147483647, 1, 0, "Position of the Densitometer window.", sizeof(DensitometerPosition), "-1,-1"},
    {"DensitometerRadius", 2930, &DensitometerRadius, 0, 0, 255, 1, 0, "Radius of Densitometer sample area.", sizeof(DensitometerRadius), "0"},
    {"DensitometerVisible", 3284, &DensitometerVisible, 7, 0, 1, 1, 0, "Enables the Densitometer toolbox.", sizeof(DensitometerVisible), "0"},
    {"DupeHorzOffset", 3350, &DupeHorzOffset, 9, -32768, 32767, 1, 0, "Frame tool horizonal offset on each Dupe command.", sizeof(DupeHorzOffset), "10"},
    {"DupeVertOffset", 3351, &DupeVertOffset, 9, -32768, 32767, 1, 0, "Frame tool vertical offset on each Dupe command.", sizeof(DupeVertOffset), "10"},
    {"FontSampleString", 3500, FontSampleString, 4, 0, 255, 255, 0, "String Shown in Font Sample Window", sizeof(FontSampleString), "\"AaBbYyZz\""},
    {"GridColor", 31413, &GridColor, 0, 0, -1, 1, 0, "Color of visible Grid.", sizeof(GridColor), "8421504"},
    {"GridDpi", 0, GridDpi, 12, 0, 2147483647, 1, 0, "DPI of Grid.", sizeof(GridDpi), "300,300"},
    {"GridFlag", 31414, &GridFlag, 0, 0, -1, 1, 0, "1=Invert Grid color.", sizeof(GridFlag), "1"},
    {"GridFrequency", 0, GridFrequency, 12, 0, 2147483647, 1, 0, "Grid Frequency in Current Units.", sizeof(GridFrequency), "100,100"},
    {"GridOrigin", 0, GridOrigin, 12, 0, 2147483647, 1, 0, "Grid Origin in Current Units.", sizeof(GridOrigin), "0,0"},
    {"GridShow", 31404, &GridShow, 7, 0, 1, 1, 0, "Grid Remains Visible In Edit Window.", sizeof(GridShow), "0"},
    {"GridState", 31401, &GridState, 7, 0, 1, 1, 0, "Grid Snap On vs Off.", sizeof(GridState), "31402"},
    {"GridTopOrigin", 3160, &GridTopOrigin, 7, 0, 1, 1, 0, "Grid Origin: 1=vertical Grid origin at top, 0=at bottom.", sizeof(GridTopOrigin), "0"},
    {"GridUnits", 0, &GridUnits, 0, 0, 2147483647, 1, 0, "Grid Units of Measure.", sizeof(GridUnits), "31405"},
    {"HeapMemory", 3256, &HeapMemory, 9, 65535, 16777216, 1, 1, "Size of Memory Heap.", sizeof(HeapMemory), "2097152"},
    {"ImageFilePath", 3224, ImageFilePath, 4, 0, 259, 259, 0, "Default image file path.", sizeof(ImageFilePath), ""},
    {"ImageMemoryFromTotal", 3290, &ImageMemoryFromTotal, 7, 0, 1, 1, 1, "Allocate image memory based on total physical memory.", sizeof(ImageMemoryFromTotal), "1"},
    {"KeyRepeatTimes", 3245, &KeyRepeatTimes, 9, 1, 999, 1, 0, "Pixels cursor moves each Shift+Arrow key click.", sizeof(KeyRepeatTimes), "10"},
    {"LayersDeleteOption", 0, &LayersDeleteOption, 0, 0, 2147483647, 1, 0, "ID of Delete Layers Options button in Layers opts dialog.", sizeof(LayersDeleteOption), "7351"},
    {"LayersToolboxPosition", 7300, LayersToolboxPosition, 12, 0, 2147483647, 1, 0, "Position of the Layers toolbox window.", sizeof(LayersToolboxPosition), "-1,-1"},
    {"LayersToolboxVisible", 6518, &LayersToolboxVisible, 7, 0, 1, 1, 0, "Enables the Layers toolbox.", sizeof(LayersToolboxVisible), "1"},
    {"MainWindowPosition", 0, MainWindowPosition, 13, 0, 2147483647, 1, 0, "Position and size of the main program window.", sizeof(MainWindowPosition), "-1,-1,-1,-1"},
    {"MainWindowState", 0, &MainWindowState, 0, 0, 1, 1, 0, "Main program window state: 0=normal, 1=maximized.", sizeof(MainWindowState), "0"},
    {"MaxShadowDrop", 3227, &MaxShadowDrop, 9, 1, 32767, 1, 0, "Maximum Shadow 'drop' in pixels.", sizeof(MaxShadowDrop), "999"},
    {"MDIWindowColorBlu", 0, &MDIWindowColorBlu, 0, 0, 255, 1, 0, "Blue component of edit window color.", sizeof(MDIWindowColorBlu), "0"},
    {"MDIWindowColorGrn", 0, &MDIWindowColorGrn, 0, 0, 255, 1, 0, "Green component of edit window color.", sizeof(MDIWindowColorGrn), "0"},
    {"MDIWindowColorRed", 0, &MDIWindowColorRed, 0, 0, 255, 1, 0, "Red component of edit window color.", sizeof(MDIWindowColorRed), "0"},
    {"ObjectBitmapRotateMethod", 3358, &ObjectBitmapRotateMethod, 8, 1, 3, 1, 0, "Object Bitmap rotate method 1-replicate/decimage, 2-interpolation, 3-ZoverErud (best).", sizeof(ObjectBitmapRotateMethod), "2"},
    {"ObjectBitmapScaleMethod", 3359, &ObjectBitmapScaleMethod, 8, 1, 3, 1, 0, "Object Bitmap scale method 1-nearest neighbor, 2-interpolation, 3-ZoverErud (best).", sizeof(ObjectBitmapScaleMethod), "2"},
    {"ObjectDragDisplay", 3360, &ObjectDragDisplay, 8, 0, 1, 1, 0, "Show frame tool when dragging, else show object outline.", sizeof(ObjectDragDisplay), "1"},
    {"ObjectDrawCursor", 3371, &ObjectDrawCursor, 8, 0, 3, 1, 0, "Type of Cursor Displayed for Pencil Draw Tool.", sizeof(ObjectDrawCursor), "0"},
    {"ObjectDrawMode", 3361, &ObjectDrawMode, 8, 0, 1, 1, 0, "Draw in Bezier mode, else draw in freehand mode", sizeof(ObjectDrawMode), "1"},
    {"ObjectDupeOffsetX", 3362, &ObjectDupeOffsetX, 9, -32768, 32767, 1, 0, "Object horizonal offset on each Dupe command.", sizeof(ObjectDupeOffsetX), "10"},
    {"ObjectDupeOffsetY", 3363, &ObjectDupeOffsetY, 9, -32768, 32767, 1, 0, "Object vertical offset on each Dupe command.", sizeof(ObjectDupeOffsetY), "10"},
    {"ObjectEditMode", 3368, &ObjectEditMode, 8, 0, 1, 1, 0, "Show objects as outlines, else show all object attributes.", sizeof(ObjectEditMode), "1"},
    {"ObjectFilePath", 3364, ObjectFilePath, 4, 0, 259, 259, 0, "Default lasso file path.", sizeof(ObjectFilePath), ""},
    {"ObjectMinFindRadius", 3365, &ObjectMinFindRadius, 9, 0, 100, 1, 0, "Minimum distance from cursor to find a node.", sizeof(ObjectMinFindRadius), "5"},
    {"ObjectMinNodeDistance", 3366, &ObjectMinNodeDistance, 9, 0, 100, 1, 0, "Minimum distance between nodes in freehand draw.", sizeof(ObjectMinNodeDistance), "10"},
    {"ObjectNodeMarkerRadius", 3367, &ObjectNodeMarkerRadius, 9, 0, 100, 1, 0, "Radius of 'node' markers.", sizeof(ObjectNodeMarkerRadius), "3"},
    {"PaletteDefaultName", 3404, PaletteDefaultName, 4, 0, 260, 260, 0, "Default Windows style palette name.", sizeof(PaletteDefaultName), ""},
    {"PaletteFilePath", 3401, PaletteFilePath, 4, 0, 259, 259, 0, "Default palette file path.", sizeof(PaletteFilePath), "\"COLORS\\\""},
    {"PaletteIxEnd", 3402, &PaletteIxEnd, 9, 0, 255, 1, 0, "Ending index in [SET RANGE] patches.", sizeof(PaletteIxEnd), "31"},
    {"PaletteIxStart", 3403, &PaletteIxStart, 9, 0, 255, 1, 0, "Starting index in [SET RANGE] patches.", sizeof(PaletteIxStart), "1"},
    {"PaletteWindowVisible", 3167, &PaletteWindowVisible, 7, 0, 1, 1, 0, "Enables the main window palette bar.", sizeof(PaletteWindowVisible), "1"},
    {"PrimaryColor", 0, &ToolStateGlobals.primaryColor, 16, 0, 0, 16, 0, "Primary Color for tools.", sizeof(ToolStateGlobals.primaryColor), "FFFFFFFF006400000000000000000000"},
    {"RulerDpi", 0, RulerDpi, 12, 0, 2147483647, 1, 0, "DPI of Rulers.", sizeof(RulerDpi), "300,300"},
    {"RulerFlag", 31512, &RulerFlag, 0, 0, 2147483647, 1, 0, "Rulers options.", sizeof(RulerFlag), "0"},
    {"RulerGuidesColor", 31511, &RulerGuidesColor, 0, 0, -1, 1, 0, "Color of visible Guides.", sizeof(RulerGuidesColor), "255"},
    {"RulerOrigin", 0, RulerOrigin, 12, 0, 2147483647, 1, 0, "Ruler Origin In Current Units.", sizeof(RulerOrigin), "0,0"},
    {"RulerShowGuides", 3163, &RulerShowGuides, 7, 0, 1, 1, 0, "Guides are visible in edit window.", sizeof(RulerShowGuides), "1"},
    {"RulerState", 3164, &RulerState, 7, 0, 1, 1, 0, "Rulers On, or Off.", sizeof(RulerState), "31502"},
    {"RulerTopOrigin", 3162, &RulerTopOrigin, 7, 0, 1, 1, 0, "Ruler origin at top, else at bottom.", sizeof(RulerTopOrigin), "0"},
    {"RulerUnits", 0, &RulerUnits, 0, 0, 2147483647, 1, 0, "Ruler Units of Measure.", sizeof(RulerUnits), "31505"},
    {"SaveBitmapsWithObjects", 0, &SaveBitmapsWithObjects, 8, 0, 1, 1, 0, "Save Objects files with imbedded bitmap files", sizeof(SaveBitmapsWithObjects), "0"},
    {"ScrollStep", 3237, &ScrollStep, 9, 1, 524287, 1, 0, "Fraction of window scrolled with arrow button.", sizeof(ScrollStep), "8"},
    {"SecondaryColor", 0, &ToolStateGlobals.secondaryColor, 16, 0, 0, 16, 0, "Secondary Color for tools.", sizeof(ToolStateGlobals.secondaryColor), "FF00000000000000FFFFFFFF00000000"},
    {"StatusPalettePatchIncr", 3405, &StatusPalettePatchIncr, 9, 1, 255, 1, 0, "Patches scrolled with each arrow click.", sizeof(StatusPalettePatchIncr), "8"},
    {"StatusWindowVisible", 3165, &StatusWindowVisible, 7, 0, 1, 1, 1, "Enables the main window status bar.", sizeof(StatusWindowVisible), "1"},
    {"SystemClipboardDepth", 3239, &SystemClipboardDepth, 8, 3, 4, 1, 0, "Bytes/Pixel Created in System Clipboard.", sizeof(SystemClipboardDepth), "3"},
    {"TabletButtonDownDelay", 0, &TabletButtonDownDelay, 9, 1, 1000, 1, 0, "Delay in Msecs between reading packets on butn down.", sizeof(TabletButtonDownDelay), "20"},
    {"ToolboxPosition", 2100, ToolboxPosition, 12, 0, 2147483647, 1, 0, "Position of the Toolbox window.", sizeof(ToolboxPosition), "-1,-1"},
};
const int SettingsCount = sizeof SettingsTable / sizeof SettingsTable[0];

static const char *const SettingsFileName = "zw.ini";
enum { ValueColumn = 32, ValueWidth = 16, LineMax = 1024 };

// direction 1: count bytes as "%02X" pairs into text; 0: pairs of either
// case from text into bytes, stopping at the first character that is not
// a hexadecimal digit.
void HexBytes(BYTE *bytes, char *text, int count, int direction)
{
    // Writing needs room for 2 * count + 1 characters: 16 bytes give 32 digits and the terminator.
    if (direction) {
        for (int i = 0; i < count; i++)
            snprintf(text + 2 * i, 3, "%02X", bytes[i]);
        text[2 * count] = 0;
        return;
    }
    for (int i = 0; i < count; i++) {
        // The second digit is fetched only when the first is not the terminator, so the text is
        // not read past its end. An odd last digit is dropped: "ABC" sets one byte to 0xAB and
        // leaves the rest alone.
        int hi = text[2 * i], lo = hi ? text[2 * i + 1] : 0;
        if (!isxdigit(hi) || !isxdigit(lo))
            break;
        char pair[3] = {(char)hi, (char)lo, 0};
        bytes[i] = (BYTE)strtoul(pair, NULL, 16);
    }
}

// The path must be relative: the drive and folder of baseFile go first.
void JoinProgramPath(char *path, const char *baseFile)
{
    // Built apart from path because path is also the last part of the result, then cut to MAX_PATH
    // - 1 characters to fit the caller's buffer, which must hold MAX_PATH.
    char drive[MAX_PATH], dir[MAX_PATH], joined[3 * MAX_PATH];
    _splitpath(baseFile, drive, dir, NULL, NULL);
    snprintf(joined, sizeof joined, "%s%s%s", drive, dir, path);
    joined[MAX_PATH - 1] = 0;
    strcpy(path, joined);
}

// A line key matches a table key that begins with it, without case.
int CompareSettingKey(const void *lineKey, const void *row)
{
    // Only the length of the line's key is compared, so "scrolls" finds ScrollStep, while a key
    // longer than the row's does not match. An abbreviation shared by several rows gets whichever
    // of them the search meets first. An empty key would match any row, which is why ReadLine
    // stops before searching for one.
    const char *key = (const char *)lineKey;
    return strnicmp(key, ((const SETTINGSSTRUCT *)row)->key, strlen(key));
}

// The next token after *p delimited by the given characters; empty when
// there is none. Advances *p past it.
static const char *NextToken(const char **p, const char *delims, char *out, size_t size)
{
    const char *s = *p + strspn(*p, delims);
    size_t n = strcspn(s, delims);
    // A token too long for out is cut, but *p still moves over all of it, so its tail is not taken
    // for the next token. *p then rests on the delimiter, which the next call skips with any
    // others in the run: "5,,7" reads like "5,7".
    size_t keep = n < size - 1 ? n : size - 1;
    memcpy(out, s, keep);
    out[keep] = 0;
    *p = s + n;
    return out;
}

static bool NumberToken(const char **p, const char *delims, char *out, size_t size)
{
    // A token that opens with ";" is the line's trailing comment and counts as no value. A comment
    // joined to a number is left to atoi, which stops at it: "640;size" gives 640.
    NextToken(p, delims, out, size);
    return out[0] && out[0] != ';';
}

static void ReadIntegers(const SETTINGSSTRUCT *row, const char *value, int count)
{
    char token[64];
    int *v = (int *)row->variable;
    for (int i = 0; i < count; i++) {
        // Running out of tokens leaves the remaining elements as they were: "150 ;DPI" read for
        // GridDpi sets the first element to 150 and keeps the second.
        if (!NumberToken(&value, " \t,", token, sizeof token))
            return;
        v[i] = atoi(token);
    }
}

static void ReadText(const SETTINGSSTRUCT *row, const char *value, char *target)
{
    char text[LineMax];
    const char *quote = strchr(value, '"');
    if (quote) {
        const char *end = strchr(quote + 1, '"');
        size_t n = end ? (size_t)(end - quote - 1) : strlen(quote + 1);
        memcpy(text, quote + 1, n);
        text[n] = 0;
        // An empty pair of quotes keeps the current text, so it does not wipe out a path that
        // LoadSettings has just composed.
        if (!text[0])
            return;
    } else if (!NumberToken(&value, " \t", text, sizeof text)) {
        return;
    }
    // Room for the terminator inside the buffer, whatever the row's length.
    size_t keep = row->length < row->size - 1 ? row->length : row->size - 1;
    // PaletteDefaultName has length 260 in a 260-byte buffer, so keep is 259 and the terminator
    // takes the last byte.
    strncpy(target, text, keep);
    target[keep] = 0;
}

// Reads the value text that follows the key's delimiter into the row's
// variable; what does not parse leaves the variable as it was.
static void ReadValue(const SETTINGSSTRUCT *row, const char *value)
{
    char token[LineMax];
    void *var = row->variable;
    if (!var)
        return;
    // The grouping of types must stay in step with FormatValue, or a saved value is not read back
    // the same way.
    switch (row->type) {
    case 0: case 7: case 8: case 9:
        if (NumberToken(&value, " \t", token, sizeof token))
            *(int *)var = atoi(token);
        break;
    case 1:
        if (NumberToken(&value, " \t", token, sizeof token))
            *(LONG *)var = (LONG)atol(token);
        break;
    case 2:
        if (NumberToken(&value, " \t", token, sizeof token))
            *(float *)var = (float)atof(token);
        break;
    case 3:
        if (NumberToken(&value, " \t", token, sizeof token))
            *(double *)var = atof(token);
        break;
    case 4:
        ReadText(row, value, (char *)var);
        break;
    case 5:
        if (*(char **)var)
            ReadText(row, value, *(char **)var);
        break;
    case 6: case 10:
        if (NumberToken(&value, " \t", token, sizeof token))
            *(SHORT *)var = (SHORT)atoi(token);
        break;
    case 12:
        ReadIntegers(row, value, 2);
        break;
    case 13: case 14:
        ReadIntegers(row, value, 4);
        break;
    case 15: {
        double *d = (double *)var;
        for (int i = 0; i < 2; i++) {
            if (!NumberToken(&value, " \t,", token, sizeof token))
                break;
            d[i] = atof(token);
        }
        break;
    }
    case 16:
        // The smaller of length and size is the limit, so a long run of digits cannot write beyond
        // the variable. A shorter one changes only the leading bytes.
        if (NumberToken(&value, " \t", token, sizeof token))
            HexBytes((BYTE *)var, token, (int)(row->length < row->size ? row->length : row->size), 0);
        break;
    default:
        break;
    }
}

// Values that would break their readers are held to their rows' ranges.
static void ClampSettings()
{
    // The limits repeat numbers from the two rows and must change with them. A ScrollStep of 0 in
    // the file becomes 1.
    if (ScrollStep < 1)
        ScrollStep = 1;
    if (ScrollStep > 524287)
        ScrollStep = 524287;
    if (DensitometerRadius < 0)
        DensitometerRadius = 0;
    if (DensitometerRadius > 255)
        DensitometerRadius = 255;
}

static void ReadLine(char *line)
{
    line[strcspn(line, "\r\n")] = 0;
    const char *p = line;
    char key[LineMax];
    // Blanks are not delimiters here, so the key has to touch its comma; with a blank between them
    // the key ends in that blank and finds no row.
    NextToken(&p, ",;", key, sizeof key);
    if (!key[0])
        return;
    // A line whose key has no row is ignored, and since the file is rewritten from the table, it
    // is gone after the next save.
    const SETTINGSSTRUCT *row = (const SETTINGSSTRUCT *)bsearch(
        key, SettingsTable, SettingsCount, sizeof(SETTINGSSTRUCT), CompareSettingKey);
    if (!row)
        return;
    // The value follows the key's delimiter.
    if (*p)
        p++;
    ReadValue(row, p);
}

// The most of a settings file that is read: a whole line for every row of
// the table and as many again for lines of no row.
static const size_t SettingsFileMax = 2 * (size_t)SettingsCount * LineMax;

// Only a regular file is read, so a device or a FIFO in its place ends
// the read at once, and no more than SettingsFileMax bytes of it. Lines
// end at LF (a CR before it is cut by ReadLine); the rest of a line
// longer than LineMax - 1 characters is dropped.
void ReadSettingsFile(const char *path)
{
    HANDLE file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                             NULL);
    // A file that cannot be opened is not reported: the variables keep what they held.
    if (file == INVALID_HANDLE_VALUE)
        return;
    if (GetFileType(file) == FILE_TYPE_DISK) {
        // The line buffer and its count live across chunks, so a line split between two reads is
        // put together again.
        char line[LineMax];
        size_t used = 0;
        char chunk[4096];
        DWORD got = 0;
        size_t total = 0;
        while (total < SettingsFileMax && ReadFile(file, chunk, sizeof chunk, &got, NULL) && got > 0) {
            total += got;
            for (DWORD i = 0; i < got; i++) {
                if (chunk[i] != '\n') {
                    if (used < sizeof line - 1)
                        line[used++] = chunk[i];
                    continue;
                }
                line[used] = 0;
                ReadLine(line);
                used = 0;
            }
        }
        // The last line may lack its LF and is still read.
        if (used) {
            line[used] = 0;
            ReadLine(line);
        }
    }
    CloseHandle(file);
    ClampSettings();
}

void ResetSettings(void)
{
    for (int i = 0; i < SettingsCount; i++) {
        const SETTINGSSTRUCT *row = &SettingsTable[i];
        // Zeroed first because ReadValue leaves alone whatever its text does not supply, such as
        // array elements after the last number or colour bytes after the last digit. Without this
        // a reset would keep old data there, and the tail of a longer text behind the new
        // terminator.
        memset(row->variable, 0, row->size);
        ReadValue(row, row->builtin);
    }
}

namespace {
// The constructor runs during static initialisation, so the settings hold their built-in values
// before main starts, whether or not a file is found later. The object has to stay below
// ToolStateGlobals, whose initialiser could otherwise overwrite the colours stored here. Static
// initialisers in other source files have no fixed order against this one and cannot count on the
// values.
struct BuiltinValues {
    BuiltinValues() { ResetSettings(); }
} builtinValues;
}

static void FormatValue(const SETTINGSSTRUCT *row, char *out, size_t size)
{
    const void *var = row->variable;
    // Starts empty so that a row no case fills in is still written with its key and comment.
    out[0] = 0;
    if (!var)
        return;
    const int *v = (const int *)var;
    switch (row->type) {
    case 0: case 7: case 8: case 9:
        snprintf(out, size, "%d", *v);
        break;
    case 1:
        snprintf(out, size, "%ld", (long)*(const LONG *)var);
        break;
    case 2:
        snprintf(out, size, "%01.2f", *(const float *)var);
        break;
    case 3:
        snprintf(out, size, "%01.2f", *(const double *)var);
        break;
    case 4:
        // The quotes are what ReadText looks for first, so a path with blanks comes back whole.
        snprintf(out, size, "\"%s\"", (const char *)var);
        break;
    case 5:
        snprintf(out, size, "\"%s\"", *(char *const *)var ? *(char *const *)var : "");
        break;
    case 6: case 10:
        snprintf(out, size, "%d", *(const SHORT *)var);
        break;
    case 12:
        snprintf(out, size, "%d,%d", v[0], v[1]);
        break;
    case 13: case 14:
        snprintf(out, size, "%d,%d,%d,%d", v[0], v[1], v[2], v[3]);
        break;
    case 15:
        snprintf(out, size, "%01.2f,%01.2f", ((const double *)var)[0], ((const double *)var)[1]);
        break;
    case 16:
        // Strictly less leaves a byte for the terminator: a 16-byte colour needs 33 of the 600
        // that WriteRow provides. HexBytes only reads the bytes in this direction, so the cast
        // that drops const changes nothing.
        if (row->length * 2 < size)
            HexBytes((BYTE *)var, out, (int)row->length, 1);
        break;
    default:
        break;
    }
}

static int WriteRow(FILE *f, const SETTINGSSTRUCT *row)
{
    char value[600];
    FormatValue(row, value, sizeof value);
    int keyLen = (int)strlen(row->key), valueLen = (int)strlen(value);
    // Pads so that key, comma and blanks fill 32 columns: ScrollStep has 10 characters, the comma
    // makes 11, and 31 - 10 = 21 blanks follow. A key of 31 characters or more gets none, and its
    // value then starts further right.
    int before = keyLen < ValueColumn - 1 ? ValueColumn - 1 - keyLen : 0;
    // A one-digit value gets 15 blanks, which puts the semicolon in column 49. A value of 16
    // characters or more gets a fixed 8, so a 32-digit colour is still parted from its comment by
    // the blanks at which ReadValue ends the token.
    int after = valueLen < ValueWidth ? ValueWidth - valueLen : 8;
    return fprintf(f, "%s,%*s%s%*s;%s\r\n", row->key, before, "", value, after, "", row->description);
}

// Written into a temporary beside the file (a safe save) and renamed over
// it only when every line is out, so a failed write keeps the old
// settings.
int WriteSettingsFile(const char *path)
{
    SAFEFILESTRUCT safe;
    HANDLE made = CreateSafeFile(&safe, path, GENERIC_WRITE);
    FILE *f = NULL;
    if (made != INVALID_HANDLE_VALUE) {
        // The handle only served to create the file. Writing goes through a C stream that opens it
        // again by name, so the handle is closed first. Binary mode keeps the \r\n of WriteRow
        // from turning into \r\r\n.
        CloseHandle(made);
        f = CrtFopen(safe.temporary, "wb");
    }
    if (!f) {
        int err = errno;
        DiscardSafeFile(&safe);
        MessageBoxF(NULL, NULL, 0, "%s %s", strerror(err), path);
        return ERR_REPORTED;
    }
    bool failed = false;
    for (int i = 0; i < SettingsCount && !failed; i++)
        failed = WriteRow(f, &SettingsTable[i]) < 0;
    // fprintf may only fill the stream's buffer, so a full disk can first show up here, while the
    // temporary can still be discarded.
    if (fflush(f) != 0 || ferror(f))
        failed = true;
    // Saved before fclose, which may set errno itself. A failed close is reported only when
    // nothing failed earlier, so the message names the first error.
    int err = errno;
    if (fclose(f) != 0 && !failed) {
        failed = true;
        err = errno;
    }
    if (failed)
        DiscardSafeFile(&safe);
    else if (CommitSafeFile(&safe) != ERR_OK) {
        failed = true;
        // The commit may fail with errno at 0, for which strerror has no useful text, so EACCES is
        // reported instead.
        err = errno ? errno : EACCES;
    }
    if (failed)
        MessageBoxF(NULL, NULL, 0, "%s %s", strerror(err), path);
    return 0;
}

// Fills settingsFile, which must hold MAX_PATH characters. The program folder comes first because
// the other paths build on it, and the file is read last so that its PaletteFilePath and
// ObjectFilePath replace the composed ones.
void LoadSettings(char *settingsFile)
{
    char program[MAX_PATH];
    DWORD n = GetModuleFileName(NULL, program, sizeof program);
    // GetModuleFileName returns the buffer size when it cuts the path and 0 when it fails; either
    // way this leaves a terminated string, in the second case an empty one.
    program[n < sizeof program ? n : sizeof program - 1] = 0;
    ProgramFolderPath[0] = 0;
    JoinProgramPath(ProgramFolderPath, program);
    size_t len = strlen(ProgramFolderPath);
    // The folder serves as baseFile below, and without a final separator its last component would
    // be dropped as a file name.
    bool ends = len > 0 && (ProgramFolderPath[len - 1] == '\\' || ProgramFolderPath[len - 1] == '/');
    if (!ends && len + 1 < sizeof ProgramFolderPath)
        strcat(ProgramFolderPath, "\\");

    strcpy(PaletteFilePath, "COLORS\\");
    strcpy(PluginsPath, "PLUGINS\\");
    strcpy(QueuePath, "QUEUES\\");
    CalibrationPath[0] = 0;
    SeparationPath[0] = 0;
    ObjectFilePath[0] = 0;
    strcpy(HelpFile, "ZW.HLP");
    char *joined[] = {PaletteFilePath, PluginsPath, QueuePath, CalibrationPath,
                      SeparationPath, ObjectFilePath, HelpFile};
    for (char *path : joined)
        JoinProgramPath(path, ProgramFolderPath);

    if (snprintf(settingsFile, MAX_PATH, "%s", ProgramFolderPath) > 0)
        strncat(settingsFile, SettingsFileName, MAX_PATH - 1 - strlen(settingsFile));
    ReadSettingsFile(settingsFile);
}

int SaveSettings(const char *settingsFile)
{
    (void)settingsFile;  // composed again from the program folder
    // The CanvasColor row points at the tool state, while NewImageCanvasColor has no row of its
    // own and reaches the file through this copy. The tool state's previous canvas colour is lost.
    ToolStateGlobals.canvasColor = NewImageCanvasColor;
    // The folder has at most 259 characters and the file name 6, so with the terminator 266 of the
    // 276 bytes are used.
    char path[MAX_PATH + 16];
    snprintf(path, sizeof path, "%s%s", ProgramFolderPath, SettingsFileName);
    return WriteSettingsFile(path);
}
