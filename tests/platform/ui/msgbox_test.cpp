// Message boxes answered as a user or the script answers them: the chosen
// button's id comes back; Esc and Enter follow the box's buttons.
#include "uitest.h"
#include "user/dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <sys/wait.h>

namespace {

struct Answer {
    const char *line;   // a script dialog line, or null for a key
    UINT key;
    UINT type;
    int expect;
};

TEST(MessageBox, AnswersAreTheChosenButtonsIds)
{
    const Answer cases[] = {
        {"6 click", 0, MB_YESNOCANCEL | MB_ICONQUESTION, IDYES},
        {"7 click", 0, MB_YESNOCANCEL | MB_ICONQUESTION, IDNO},
        {"cancel", 0, MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL},
        {nullptr, VK_RETURN, MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {nullptr, VK_ESCAPE, MB_OK | MB_ICONEXCLAMATION, IDOK},
        {nullptr, VK_ESCAPE, MB_OKCANCEL | MB_ICONHAND, IDCANCEL},
        {"ok", 0, MB_OK | MB_ICONINFORMATION | MB_TASKMODAL, IDOK},
        {"4 click", 0, MB_RETRYCANCEL, IDRETRY},
    };
    for (const Answer &a : cases) {
        int r = 0;
        bool text = false, caption = false;
        WithScript(
            [&] {
                Idle();
                text = dlg::DialogWithText("Save the changes?");
                caption = dlg::DialogWithCaption("Pellora");
                if (a.line)
                    DialogLine(a.line);
                else
                    Key(a.key);
            },
            [&] { r = MessageBox(NULL, "Save the changes?", "Pellora", a.type); });
        EXPECT_EQ(r, a.expect) << a.line << " " << a.type;
        EXPECT_TRUE(text);
        EXPECT_TRUE(caption);
    }
}

TEST(MessageBox, EscapeDoesNotAnswerYesNo)
{
    int r = 0;
    WithScript(
        [&] {
            Key(VK_ESCAPE);           // no Cancel button: nothing happens
            DialogLine("7 click");
        },
        [&] { r = MessageBox(NULL, "Keep it?", NULL, MB_YESNO); });
    EXPECT_EQ(r, IDNO);
}

LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    return DefWindowProc(h, m, w, l);
}

// A task's box: the owner is the user-interface thread's window.
TEST(MessageBox, OwnerOnAnotherThreadIsDisabledWhileItRuns)
{
    WNDCLASS wc = {};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "UiTestBoxOwner";
    RegisterClass(&wc);
    HWND owner = CreateWindow("UiTestBoxOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, NULL, NULL, NULL, NULL);
    int r = 0;
    bool disabledInside = false;
    WithScript(
        [&] {
            std::thread task([&] { r = MessageBox(owner, "Stop the task?", "Pellora", MB_YESNO | MB_ICONQUESTION); });
            Idle();
            disabledInside = !IsWindowEnabled(owner);
            DialogLine("6 click");
            task.join();
        },
        [] {});
    EXPECT_EQ(r, IDYES);
    EXPECT_TRUE(disabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

// A box owned by the desktop shows as one with no owner does.
TEST(MessageBox, TheDesktopAsOwner)
{
    int r = 0;
    bool shown = false;
    WithScript(
        [&] {
            Idle();
            shown = dlg::DialogWithText("Not saved.");
            DialogLine("ok");
        },
        [&] { r = MessageBox(GetDesktopWindow(), "Not saved.", "Pellora", MB_OK); });
    EXPECT_TRUE(shown);
    EXPECT_EQ(r, IDOK);
}

// The headless script answers a box in a program of its own.
TEST(MessageBox, HeadlessScriptAnswersTheProgram)
{
    std::string dir = PELLORA_BINARY_DIR;
    std::string script = dir + "/ui_msgbox_script.txt";
    FILE *f = fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "expect dialog \"Pellora\"\nexpect message \"Save the changes?\"\nsnap %s/ui_msgbox.png\ndialog 7 click\n", dir.c_str());
    fclose(f);
    std::string cmd = "PELLORA_DRIVER=headless PELLORA_SCRIPT='" + script + "' '" + MSGBOX_PROBE + "' 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256];
    std::string out;
    while (fgets(buf, sizeof buf, p))
        out += buf;
    int st = pclose(p);
    ASSERT_TRUE(WIFEXITED(st)) << out;
    EXPECT_EQ(WEXITSTATUS(st), IDNO) << out;
}

} // namespace
