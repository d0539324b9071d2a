// Help requests recorded and answered, sound falling back to a beep, the
// Ctl3d calls kept, and a drop of files reaching a window that accepts them.
#include "shell/shellsvc.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

namespace {

TEST(Help, EveryRequestIsRecordedAndSucceeds)
{
    ShellClearRecords();
    EXPECT_TRUE(WinHelp(NULL, "PELLORA.HLP", HELP_CONTEXT, 6820));
    EXPECT_TRUE(WinHelp(NULL, "PELLORA.HLP", HELP_PARTIALKEY, (ULONG_PTR)"brush"));
    EXPECT_TRUE(WinHelp(NULL, "PELLORA.HLP", HELP_QUIT, 0));
    std::vector<HelpRequest> r = ShellHelpRequests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].file, "PELLORA.HLP");
    EXPECT_EQ(r[0].command, (UINT)HELP_CONTEXT);
    EXPECT_EQ(r[0].data, 6820u);
    EXPECT_EQ(r[1].key, "brush");
    EXPECT_EQ(r[2].command, (UINT)HELP_QUIT);
}

TEST(Sound, MissingFilesBeepUnlessTold)
{
    ShellClearRecords();
    EXPECT_TRUE(sndPlaySound("no-such.wav", SND_SYNC));
    EXPECT_FALSE(sndPlaySound("no-such.wav", SND_NODEFAULT));
    EXPECT_EQ(ShellSoundRequests(), (std::vector<std::string>{"no-such.wav", "no-such.wav"}));
    EXPECT_TRUE(Ctl3dRegister(NULL) && Ctl3dAutoSubclass(NULL) && Ctl3dColorChange() && Ctl3dUnregister(NULL));
}

LRESULT CALLBACK DropProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    return DefWindowProc(h, m, w, l);
}

TEST(Drop, FilesReachTheWindowThatAcceptsThem)
{
    WNDCLASS wc = {};
    wc.lpfnWndProc = DropProc;
    wc.lpszClassName = "DropTarget";
    RegisterClass(&wc);
    HWND top = CreateWindow("DropTarget", "t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 200, 150, NULL, NULL, NULL, NULL);
    HWND child = CreateWindow("DropTarget", "c", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top, NULL, NULL, NULL);
    POINT pt = {130, 140};
    EXPECT_FALSE(ShellDropFiles(child, {"/tmp/a.tga"}, pt)); // nobody accepts yet
    DragAcceptFiles(top, TRUE);
    ASSERT_TRUE(ShellDropFiles(child, {"/tmp/a.tga", "/tmp/caf\xc3\xa9.tif"}, pt));
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, NULL, WM_DROPFILES, WM_DROPFILES, PM_REMOVE));
    EXPECT_EQ(m.hwnd, top);
    HDROP drop = (HDROP)m.wParam;
    EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, NULL, 0), 2u);
    char name[64];
    EXPECT_EQ(DragQueryFile(drop, 1, NULL, 0), 13u);
    EXPECT_EQ(DragQueryFile(drop, 1, name, sizeof name), 13u);
    EXPECT_STREQ(name, "/tmp/caf\xe9.tif"); // the program's code page
    EXPECT_EQ(DragQueryFile(drop, 0, name, 5), 4u); // cut to the buffer
    EXPECT_STREQ(name, "/tmp");
    EXPECT_EQ(DragQueryFile(drop, 2, name, sizeof name), 0u);
    POINT at;
    DragQueryPoint(drop, &at);
    POINT expect = pt;
    ScreenToClient(top, &expect);
    EXPECT_EQ(at.x, expect.x);
    EXPECT_EQ(at.y, expect.y);
    DragFinish(drop);
    DestroyWindow(top);
}

// A file URI of a path, with the characters a URI cannot hold as they are
// escaped.
static std::string FileUri(const std::string &path, const char *host = "")
{
    std::string uri = std::string("file://") + host;
    for (unsigned char ch : path) {
        char escaped[4];
        snprintf(escaped, sizeof escaped, "%%%02X", ch);
        uri += (ch <= ' ' || ch == '%' || ch >= 0x7f) ? std::string(escaped) : std::string(1, (char)ch);
    }
    return uri;
}

// A dragged list of URIs gives its local files only, decoded.
TEST(Drop, UriListsGiveLocalFiles)
{
    const std::string dir = PELLORA_BINARY_DIR;
    struct Case {
        std::string list;
        std::vector<std::string> files;
    } cases[] = {
        {FileUri(dir) + "/a%20b.tga\r\n" + FileUri(dir) + "/caf%C3%A9.tif\r\n", {dir + "/a b.tga", dir + "/caf\xc3\xa9.tif"}},
        {FileUri(dir, "localhost") + "/x.gif\nhttp://example.com/y.gif\n# comment\n\n" + FileUri(dir) + "/z.pcx",
         {dir + "/x.gif", dir + "/z.pcx"}},
        {"file://elsewhere.example/x.gif\r\n", {}},          // another machine's file
        {"file:///bad%2.gif\r\nfile:///nul%00.gif\r\nfile:", {}}, // malformed escapes, a NUL, no path
        {std::string("file:///a\0/b.gif\r\n", 18), {}},         // a bare NUL, which would split the name
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShellFilesFromUriList(c.list), c.files) << c.list;
}

} // namespace
