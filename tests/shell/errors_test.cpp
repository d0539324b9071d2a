// Result codes to message texts, the kept system error, the queue log
// road, and the debug trace's line format.
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <string>
#include <vector>

namespace {

// Holds one message box as the code under test asked for it. RecordBox stands in for the real box
// through MessageBoxSink and appends here, so a test can count the boxes and compare their text,
// title and flags without anything waiting for a user.
struct Box {
    std::string text, title;
    UINT flags;
};
// Global because the sink is a plain function and can't reach the fixture's members; SetUp empties
// it so that no test sees another's boxes.
std::vector<Box> Boxes;
// Copies both strings, so a record outlives the buffers it came from. Answering IDOK at once is
// also what the MessageBoxF result is checked against when no queue takes the text.
int RecordBox(HWND, const char *text, const char *title, UINT flags)
{
    Boxes.push_back({text, title, flags});
    return IDOK;
}

class Errors : public ::testing::Test {
protected:
    void SetUp() override
    {
        Boxes.clear();
        MessageBoxSink = RecordBox;
        // Without a queue on the thread, reports go to the box and not to a log.
        tlsQueue = nullptr;
    }
    void TearDown() override
    {
        MessageBoxSink = nullptr;
        // A test may have pointed this at a queue on its own stack, which is gone by now.
        tlsQueue = nullptr;
    }
};

TEST_F(Errors, EachResultCodeShowsItsMessageText)
{
    // Codes -2 and -4 have no fixed text and are left to the next two tests. Only -1 carries the
    // exclamation icon; the rest carry the hand.
    struct { int code; const char *text; UINT icon; } cases[] = {
        {-1, "Cancelled By User", MB_ICONEXCLAMATION},
        {-3, "Out Of Memory", MB_ICONHAND},
        {-5, "Image Type Is Not Supported or Is Unknown", MB_ICONHAND},
        {-6, "Virtual Image Spill File Is Full", MB_ICONHAND},
        {-7, "Out of Virtual Memory.\nPossible Causes:\n1. Your System May Have Too Little Memory.\n2. The Swap File May Be Full.", MB_ICONHAND},
        {-8, "UNDO Row Not Found", MB_ICONHAND},
        {-9, "UNDO Spill File Is Full", MB_ICONHAND},
        {-10, "Clipboard Spill File Is Full", MB_ICONHAND},
        {-11, "Out of Memory\nUnable to Allocate Temporary Buffer", MB_ICONHAND},
        {-12, "Not Enough Space On Disk to Write File\nFree Up Some Space and Try Again", MB_ICONHAND},
        {-13, "Invalid (null) File Info Struct", MB_ICONHAND},
        {-15, "Unexpected End of File", MB_ICONHAND},
    };
    for (const auto &c : cases) {
        Boxes.clear();
        // The code comes back unchanged, so a caller can report and return in one statement. A
        // null title falls back to the program's name.
        EXPECT_EQ(ReportError(c.code, nullptr), c.code);
        ASSERT_EQ(Boxes.size(), 1u) << c.code;
        EXPECT_EQ(Boxes[0].text, c.text);
        EXPECT_EQ(Boxes[0].title, "Pellora");
        EXPECT_EQ(Boxes[0].flags, c.icon);
    }
    Boxes.clear();
    ReportError(-3, "Saving");
    EXPECT_EQ(Boxes[0].title, "Saving");
}

TEST_F(Errors, SuccessAndReportedShowNothingAndClearTheKeptError)
{
    for (int code : {0, -4}) {
        // Set and kept afresh for each code, so both 0 and -4 must do the clearing themselves.
        SetLastError(ERROR_FILE_NOT_FOUND);
        SaveLastError(-2);
        EXPECT_EQ(tlsLastError, (DWORD)ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(ReportError(code, "t"), code);
        EXPECT_EQ(tlsLastError, 0u);
    }
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(Errors, SystemErrorShowsTheKeptTextThenTheCLibraryText)
{
    HANDLE h = CreateFile("/nonexistent-pellora/x.tga", GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SaveLastError(-2), -2);
    // Copied now because the first report uses the kept error up, and the expected text still has
    // to be built from it.
    DWORD kept = tlsLastError;
    ASSERT_NE(kept, 0u);
    char system[300];
    FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, kept, 0, system,
                  sizeof system, NULL);
    EXPECT_EQ(ReportError(-2, nullptr), -2);
    // Set after the first report, since calls made in it could change errno. With no kept error
    // left, the second report falls back to the C library's text for EACCES.
    errno = EACCES;
    ReportError(-2, nullptr);
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[0].text, system);
    EXPECT_EQ(Boxes[0].title, "Pellora");
    EXPECT_EQ(Boxes[1].text, strerror(EACCES));
}

TEST_F(Errors, APlayingQueueWithItsLogOpenTakesTheTextInstead)
{
    QUEUESTRUCT queue = {};
    FILE *log = tmpfile();
    ASSERT_NE(log, nullptr);
    queue.log = log;
    // Both flags together send the text to the log instead of a box. The report also sets
    // errorFlag, and a plain MB_OK box answers IDOK without being shown.
    queue.flags = QUEUE_PLAYING | QUEUE_LOGOPEN;
    tlsQueue = &queue;
    EXPECT_EQ(ReportError(-3, nullptr), -3);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(queue.errorFlag, 1);
    EXPECT_EQ(MessageBoxF(NULL, "Note", MB_OK, "%d%% done", 50), IDOK);
    EXPECT_TRUE(Boxes.empty());
    // A question is always asked.
    MessageBoxF(NULL, NULL, MB_YESNO, "Go on?");
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, "Go on?");
    // Playing without an open log: logged and shown.
    queue.flags = QUEUE_PLAYING;
    ReportError(-1, nullptr);
    EXPECT_EQ(Boxes.size(), 2u);
    // A stream that was written to must be repositioned before it is read.
    rewind(log);
    char text[512] = {};
    size_t n = fread(text, 1, sizeof text - 1, log);
    text[n] = 0;
    fclose(log);
    std::string logged = text;
    // Searched for and not compared whole, so whatever else the log writes around the texts
    // doesn't matter.
    EXPECT_NE(logged.find("Out Of Memory"), std::string::npos);
    EXPECT_NE(logged.find("50% done"), std::string::npos);
    EXPECT_NE(logged.find("Cancelled By User"), std::string::npos);
}

TEST_F(Errors, MessageBoxTextIsBoundedAndResourceStringsLoad)
{
    std::string huge(5000, 'w');
    MessageBoxF(NULL, NULL, 0, "%s", huge.c_str());
    ASSERT_EQ(Boxes.size(), 1u);
    // The 5000 letters are cut to 1071 and the box still appears.
    EXPECT_EQ(Boxes[0].text.size(), 1071u);
    EXPECT_STREQ(MessageText(214), "(untitled)");
    EXPECT_STREQ(MessageText(492), "Pellora");
    // An unknown number gives an empty string, not a null pointer, so the result can go straight
    // into a format.
    EXPECT_STREQ(MessageText(9999), "");
    EXPECT_STREQ(GetResString(40155), "Unable to Locate Required File '%s'");
    EXPECT_STREQ(GetResString(1), "");
}

// A monitor window of the trace's class and title with a list box.
LRESULT CALLBACK MonitorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The 5 returned here comes back as the "0005" that begins each traced line.
    if (msg == WM_USER + 4096)
        return 5;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST(DebugTrace, LinesGoToTheMonitorWithNumberAndTime)
{
    DebugTrace("nobody listens %d", 1);  // no monitor: nothing happens
    WNDCLASS wc = {};
    wc.lpfnWndProc = MonitorProc;
    wc.lpszClassName = "Zov Debug Class";
    ASSERT_TRUE(RegisterClass(&wc));
    HWND monitor = CreateWindowEx(0, "Zov Debug Class", "Zov Debugging Window", WS_OVERLAPPEDWINDOW, 0, 0,
                                  300, 200, NULL, NULL, NULL, NULL);
    HWND list = CreateWindowEx(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, monitor, NULL, NULL, NULL);
    ASSERT_TRUE(list);
    DebugTrace("open %s", "a.tga");
    // The first trace that finds the monitor adds two lines, the start notice and then its own.
    ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 2);
    char line[256];
    SendMessage(list, LB_GETTEXT, 0, (LPARAM)line);
    // The prefix is 13 characters long: four digits, a blank, a bracket, five for the time, a
    // bracket and a blank. The colon of the time therefore sits at index 8, and "open a.tga" adds
    // 10 more.
    EXPECT_STREQ(line + 13, "Application ZovWIN started.");
    SendMessage(list, LB_GETTEXT, 1, (LPARAM)line);
    std::string s = line;
    ASSERT_EQ(s.size(), 13u + 10u);
    EXPECT_EQ(s.substr(0, 6), "0005 [");
    EXPECT_EQ(s[8], ':');
    EXPECT_EQ(s.substr(11), "] open a.tga");
    // The selection follows the newest line, here index 1.
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    DestroyWindow(monitor);
    // The monitor and its list are gone, so this must behave like the first call and not use a
    // remembered window.
    DebugTrace("gone again");
}

} // namespace
