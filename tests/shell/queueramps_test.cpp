// APPLY:RAMPS lines parsed into the thread's fill ramp: what each
// parameter writes, abbreviations and case, the errors of bad lines (which
// change nothing), and the current object's ramp as the line's start.
#include "shell/queue.h"
#include "shell/shell.h"
#include "display/display.h"
#include "imagestore/records.h"
#include "raster/palette.h"
#include "resources/commands.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// The object layer as a drawing window with one selected object answers
// the fill-ramp request.
struct ObjectCall {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Filled by FakeObjectMessage and emptied in SetUp, so its size tells how often the parser asked
// the object layer in the current test.
std::vector<ObjectCall> ObjectCalls;

}  // namespace

// Answers the fill-ramp request by writing into the ramp that lParam points to and returning 0;
// anything else gets 1. It changes only type, angle and one red value, with an angle of 90 and a
// red of 7 that a test can recognise afterwards.
static LRESULT FakeObjectMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ObjectCalls.push_back({window, message, wParam, lParam});
    if (message == WM_COMMAND && LOWORD(wParam) == IDM_GET_FILLRAMP) {
        RAMPSTRUCT *ramp = (RAMPSTRUCT *)lParam;
        ramp->type = RAMP_LINE;
        ramp->angle = 90;
        ramp->keys[0].red = 7;
        return 0;
    }
    return 1;
}

namespace {

struct QueueLines : ::testing::Test {
    TOOLSTATESTRUCT *state = nullptr;
    TOOLSTATESTRUCT *savedGlobals = nullptr;
    QUEUESTRUCT queue = {};
    TOOLSTATESTRUCT *savedState = nullptr;
    QUEUESTRUCT *savedQueue = nullptr;
    // The ramp as SetUp left it, the baseline for both kinds of test: good lines must differ from
    // it in the named fields only, bad lines not at all.
    RAMPSTRUCT start;

    void SetUp() override
    {
        InitializeCriticalSection(&ToolStateLock);
        // The thread's own pointers are kept so that TearDown can put them back before the memory
        // behind the test's state is freed.
        savedState = tlsToolState;
        savedQueue = tlsQueue;
        // The globals take a copy of the thread's state during a parse.
        savedGlobals = (TOOLSTATESTRUCT *)malloc(sizeof *savedGlobals);
        *savedGlobals = ToolStateGlobals;
        state = (TOOLSTATESTRUCT *)malloc(sizeof *state);
        *state = ToolStateGlobals;
        RepointToolState(state);
        // Every test starts from the default ramp, whatever the globals held.
        DefaultRamp(&state->fillRamp, 0);
        start = state->fillRamp;
        tlsToolState = state;
        tlsQueue = &queue;
        ObjectCalls.clear();
    }
    void TearDown() override
    {
        tlsToolState = savedState;
        tlsQueue = savedQueue;
        ToolStateGlobals = *savedGlobals;
        free(savedGlobals);
        free(state);
    }

    // Loads a line the way the parser expects it, with parsePos at the first character and lineEnd
    // on the terminating zero, and returns the QLINE_ code. A line longer than the buffer is cut
    // to fit. Without a window there is no object to ask for a starting ramp.
    int Parse(const std::string &line, HWND window = NULL)
    {
        snprintf(queue.line, sizeof queue.line, "%s", line.c_str());
        queue.parsePos = queue.line;
        queue.lineEnd = queue.line + strlen(queue.line);
        return ParseQueueLine(window, &queue);
    }
    const RAMPSTRUCT &Ramp() const { return state->fillRamp; }
};

TEST_F(QueueLines, EachParameterWritesItsFieldsOfTheFillRamp)
{
    struct Case {
        const char *line;
        // Applied to a copy of the starting ramp, so a case states only what its line should
        // change.
        void (*want)(RAMPSTRUCT &);
    };
    // Patch numbers count from 1 and the keys from 0: PATCH1 writes keys[0], PCMYK3 writes
    // keys[2], and PATCH without a number means the first. In the second case ang=0x10 is
    // overruled by the later ANGLE=20, so 20 is what remains.
    const Case cases[] = {
        {"APPLY:RAMPS TYPE=CIRC MODE=ALPHA ANGLE=45",
         [](RAMPSTRUCT &r) { r.type = RAMP_CIRC, r.mode = RAMPMODE_ALPHA, r.angle = 45; }},
        // Command words, keys and enum words without case, keys and words
        // shortened; the last of a repeated parameter counts.
        {"apply:ramps t=5 m=col ang=0x10 ANGLE=20 ty=line",
         [](RAMPSTRUCT &r) { r.type = RAMP_LINE, r.angle = 20; }},
        // Only the named bytes: the key's HLS and CMYK stay as they stood.
        {"APPLY:RAMPS PATCH1=10,20,30,40",
         [](RAMPSTRUCT &r) {
             // The fourth number, 40, goes to all three alpha fields, which are kept equal across
             // the key's colour models.
             COLORSTRUCT &k = r.keys[0];
             k.red = 10, k.green = 20, k.blue = 30, k.alpha = k.hlsAlpha = k.cmykAlpha = 40;
         }},
        {"APPLY:RAMPS PCMYK3=1,2,3,4,5",
         [](RAMPSTRUCT &r) {
             COLORSTRUCT &k = r.keys[2];
             k.cyan = 1, k.magenta = 2, k.yellow = 3, k.black = 4, k.alpha = k.hlsAlpha = k.cmykAlpha = 5;
         }},
        {"APPLY:RAMPS PATCH5=255,0,0,255 PATCH=1,1,1,1",
         [](RAMPSTRUCT &r) {
             // The alpha of 255 in this line isn't set here, so the comparison relies on the
             // default ramp already having it in that key.
             r.keys[4].red = 255, r.keys[4].green = r.keys[4].blue = 0;
             r.keys[0].red = r.keys[0].green = r.keys[0].blue = 1;
             r.keys[0].alpha = r.keys[0].hlsAlpha = r.keys[0].cmykAlpha = 1;
         }},
        {"APPLY:RAMPS CENTER=250,1000 RANGE=0,19",
         [](RAMPSTRUCT &r) { r.centreX = 250, r.centreY = 1000, r.firstPatch = 0, r.lastPatch = 19; }},
        {"APPLY:RAMPS", [](RAMPSTRUCT &) {}},
        {"   APPLY:RAMPS    ANGLE=359  ", [](RAMPSTRUCT &r) { r.angle = 359; }},
    };
    for (const Case &c : cases) {
        // Put back before each line, because a successful parse leaves its changes in the thread's
        // ramp.
        state->fillRamp = start;
        EXPECT_EQ(Parse(c.line), QLINE_RUN) << c.line << ": " << queue.errorText;
        RAMPSTRUCT want = start;
        c.want(want);
        // Comparing the whole structure also catches a write to a field that the line didn't name.
        EXPECT_EQ(memcmp(&Ramp(), &want, sizeof want), 0) << c.line;
        EXPECT_EQ(queue.command, FindQueueCommand(nullptr, IDM_APPLY_RAMPS));
    }
}

TEST_F(QueueLines, BadLinesAnswerTheirErrorAndChangeNothing)
{
    // The error text names the failing parameter and replaces its good values by dots: 99999999999
    // as the fourth number of PATCH1 gives "PATCH1=...,...,...,99999999999". That number is too
    // big and counts as out of range. "ANGLE= 5" is a missing value because the blank ends the
    // parameter, and a tab doesn't part words, so that whole stretch is taken as the command.
    const struct {
        const char *line;
        int code;
        const char *text;
    } cases[] = {
        {"APPLY:RAMPS ANGLE=360", QLINE_RANGE, "ANGLE=360"},
        {"APPLY:RAMPS ANGLE=10 RANGE=-1,5", QLINE_RANGE, "RANGE=-1"},
        {"APPLY:RAMPS PATCH1=1,2,3,99999999999", QLINE_RANGE, "PATCH1=...,...,...,99999999999"},
        {"APPLY:RAMPS CENTER=500,1001", QLINE_RANGE, "CENTER=...,1001"},
        {"APPLY:RAMPS TYPE=OVAL", QLINE_SYNTAX, "TYPE=OVAL"},
        {"APPLY:RAMPS CENTER=5,abc", QLINE_SYNTAX, "CENTER=...,abc"},
        {"APPLY:RAMPS ANGLE=10 COLOR=1", QLINE_SYNTAX, "COLOR=1"},
        {"APPLY:RAMPS =5", QLINE_SYNTAX, "=5"},
        {"APPLY:RAMPS ANGLE= 5", QLINE_MISSING, "ANGLE="},
        {"APPLY:RAMPS ANGLE 5", QLINE_MISSING, "ANGLE="},
        {"APPLY:RAMPS PATCH2=1,2,3", QLINE_MISSING, "PATCH2=...,...,...,"},
        {"", QLINE_SYNTAX, "(command missing)"},
        {"    ", QLINE_SYNTAX, "(command missing)"},
        {"APPLY:RAMP TYPE=LINE", QLINE_UNKNOWN, "APPLY:RAMP"},
        {"APPLY:RAMPS\tTYPE=LINE", QLINE_UNKNOWN, "APPLY:RAMPS\tTYPE=LINE"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Parse(c.line), c.code) << c.line;
        EXPECT_STREQ(queue.errorText, c.text) << c.line;
        // In lines such as "ANGLE=10 RANGE=-1,5" the first parameter is good, yet even that one
        // must not stay. The globals are checked as well, because they take part in a parse.
        EXPECT_EQ(memcmp(&Ramp(), &start, sizeof start), 0) << c.line;
        EXPECT_EQ(memcmp(&ToolStateGlobals.fillRamp, &start, sizeof start), 0) << c.line;
    }
    // A line that fills the whole buffer, without its end mark.
    memset(queue.line, 'A', sizeof queue.line);
    queue.parsePos = queue.line;
    // With no end mark and no terminating zero, only the buffer's size can stop the parser. The
    // error text is one character shorter than the buffer, which leaves room for the zero.
    queue.lineEnd = nullptr;
    EXPECT_EQ(ParseQueueLine(NULL, &queue), QLINE_UNKNOWN);
    EXPECT_EQ(strlen(queue.errorText), sizeof queue.line - 1);
}

TEST_F(QueueLines, ADrawingWindowsObjectGivesTheLineItsStartingRamp)
{
    WNDCLASS wc = {};
    wc.lpfnWndProc = DefWindowProc;
    // Room for the record pointer stored at offset 0 below; without these bytes SetWindowLongPtr
    // would fail.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = "QueueRampsWindow";
    RegisterClass(&wc);
    HWND window = CreateWindow("QueueRampsWindow", "", WS_OVERLAPPED, 0, 0, 50, 50, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(window);
    // Zeroed, so stateFlags starts without STATE_DRAWMODE and the window counts as one in paint
    // mode.
    IMAGEWINSTRUCT *record = (IMAGEWINSTRUCT *)calloc(1, sizeof(IMAGEWINSTRUCT));
    SetWindowLongPtr(window, 0, (LONG_PTR)record);

    // A paint-mode window has no objects to ask.
    EXPECT_EQ(Parse("APPLY:RAMPS ANGLE=30", window), QLINE_RUN);
    EXPECT_TRUE(ObjectCalls.empty());

    record->stateFlags = STATE_DRAWMODE;
    EXPECT_EQ(Parse("APPLY:RAMPS ANGLE=30", window), QLINE_RUN);
    ASSERT_EQ(ObjectCalls.size(), 1u);
    EXPECT_EQ(ObjectCalls[0].window, window);
    EXPECT_EQ(ObjectCalls[0].message, (UINT)WM_COMMAND);
    EXPECT_EQ(ObjectCalls[0].wParam, (WPARAM)IDM_GET_FILLRAMP);
    // The object writes directly into the thread's ramp, before the line's parameters are applied.
    // That order is why the red of 7 survives while the angle ends as 30 and not 90.
    EXPECT_EQ(ObjectCalls[0].lParam, (LPARAM)&state->fillRamp);
    EXPECT_EQ(Ramp().type, RAMP_LINE);   // the object's
    EXPECT_EQ(Ramp().keys[0].red, 7);
    EXPECT_EQ(Ramp().angle, 30);         // the line's, over the object's 90

    DestroyWindow(window);
    ObjectCalls.clear();
    // The handle now names no window. The line still runs, but nothing is asked, although the
    // record is still allocated and marked as draw mode.
    EXPECT_EQ(Parse("APPLY:RAMPS ANGLE=31", window), QLINE_RUN);
    EXPECT_TRUE(ObjectCalls.empty());
    free(record);
}

TEST(QueueTokens, AQuotedStretchKeepsItsBlanks)
{
    // A writable array, not a literal, because the tokenizer takes a char pointer. As with strtok,
    // the first call passes the text and later calls pass null to go on from where the last one
    // stopped.
    char text[] = "FILE:OPEN FILENAME=\"my file.tga\" TYPE=TGA";
    std::vector<std::string> tokens;
    for (char *t = NextQueueToken(text, " "); t; t = NextQueueToken(nullptr, " "))
        tokens.push_back(t);
    // The opening quote stays in the token and the closing one is dropped, so whoever uses the
    // value has to expect a lone quote in front.
    EXPECT_EQ(tokens, (std::vector<std::string>{"FILE:OPEN", "FILENAME=\"my file.tga", "TYPE=TGA"}));
}

}  // namespace

namespace {

// The recording object layer takes the place of the program's own.
const bool ObjectLayerRecorded = [] {
    // Runs while the program's static objects are being set up, so the route is in place before
    // the first test. The constant exists only to make the assignment happen.
    ImageRoutes.objectMessage = FakeObjectMessage;
    return true;
}();

}  // namespace
