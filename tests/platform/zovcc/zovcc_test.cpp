// The control library: its module, and each class in a dialog from a
// template driven by mouse and keys as the script gives them, with a
// dialog procedure that passes every message through CrackCCMessage first
// and answers notifications as the program's dialogs do.
#include "platform/ui/uitest.h"
#include "platform/zovcc/zovcc_test_ids.h"
#include "driver/driver.h"
#include "zovcc/zovcc.h"
#include "raster/cmyk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// The separation tables the program builds at start-up, which its exported
// converter shows CMYK pictures through.
struct SeparationTables : ::testing::Environment {
    void SetUp() override { BuildCMYKTables(&CMYKCalibration); }
};
::testing::Environment *const tables = ::testing::AddGlobalTestEnvironment(new SeparationTables);

// A pixel of the CMYK picture as the exported converter shows it; the
// library's own fallback (255 less ink and black) would show red 5.
std::vector<BYTE> ConvertedCmyk(BYTE y, BYTE m, BYTE c, BYTE k)
{
    std::vector<BYTE> px = {y, m, c, k};
    PBConvertCMYKtoRGB(px.data(), 1, 4);
    px[3] = 0;
    return px;
}

struct Note {
    int id, code;
    LPARAM lParam;
    bool operator==(const Note &o) const { return id == o.id && code == o.code && lParam == o.lParam; }
};

std::ostream &operator<<(std::ostream &os, const Note &n)
{
    return os << "{" << n.id << ", " << n.code << ", " << n.lParam << "}";
}

struct Session {
    HWND dialog = nullptr;
    std::vector<Note> notes;        // the library's notifications, in order
    std::vector<int> targetCommands;
    std::vector<int> parentCommands;  // menu commands that reached the dialog
};
Session *g_run;

const int PictW = 90, PictH = 60;  // at most the picture boxes' client size

LRESULT CALLBACK TargetProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_COMMAND && g_run)
        g_run->targetCommands.push_back(LOWORD(w));
    return DefWindowProc(h, m, w, l);
}

HWND Target()
{
    static HWND target = [] {
        WNDCLASS wc = {};
        wc.lpfnWndProc = TargetProc;
        wc.lpszClassName = "ZovccTarget";
        RegisterClass(&wc);
        return CreateWindow("ZovccTarget", "", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    }();
    return target;
}

// A 32-bit picture: top half red, bottom half a blue ramp (rows bottom-up).
std::vector<BYTE> Picture32()
{
    std::vector<BYTE> px(PictW * PictH * 4);
    for (int row = 0; row < PictH; row++)  // row 0 is the bottom
        for (int x = 0; x < PictW; x++) {
            BYTE *p = &px[(row * PictW + x) * 4];
            bool top = row >= PictH / 2;
            p[0] = top ? 0 : (BYTE)(x * 255 / (PictW - 1));
            p[1] = 0;
            p[2] = top ? 220 : 0;
        }
    return px;
}

// Y, M, C, K bytes: cyan 200 with black 50 everywhere.
std::vector<BYTE> PictureCmyk()
{
    std::vector<BYTE> px(PictW * PictH * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = 0;
        px[i + 1] = 0;
        px[i + 2] = 200;
        px[i + 3] = 50;
    }
    return px;
}

LRESULT SendPicture(HWND box, LONG kind, std::vector<BYTE> &px, LONG bits = 32)
{
    CCPICTURE pic = {0, 0, kind, px.data(), bits, PictW, PictH, 0, 0, 0};
    return SendMessage(box, CCM_SETPICTURE, 0, (LPARAM)&pic);
}

bool IsGroup(int id)
{
    return id == IDC_PEN || id == IDC_BOX || id == IDC_OVAL;
}

INT_PTR CALLBACK ControlsProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    CrackCCMessage(h, &m, &w, &l);
    switch (m) {
    case WM_INITDIALOG: {
        g_run->dialog = h;
        LONG size = 100;
        SendDlgItemMessage(h, IDC_SLIDER, CCM_SETVALUE, 0, (LPARAM)&size);
        SendDlgItemMessage(h, IDC_SLIDER, CCM_SETCOLOR, 0, RGB(230, 160, 40));
        double gamma = 1.0;
        SendDlgItemMessage(h, IDC_GAMMA, CCM_SETVALUE, 0, (LPARAM)&gamma);
        LONG range[2] = {2, 20}, count = 5;
        SendDlgItemMessage(h, IDC_COUNT, CCM_SETRANGE, 0, (LPARAM)range);
        SendDlgItemMessage(h, IDC_COUNT, CCM_SETVALUE, 0, (LPARAM)&count);
        EnableGroupButton(h, IDC_PEN, IDC_OVAL, IDC_PEN);
        std::vector<BYTE> a = Picture32(), b = PictureCmyk();
        SendPicture(GetDlgItem(h, IDC_PICT32), 67, a);
        SendPicture(GetDlgItem(h, IDC_PICTCMYK), 83, b);
        SendDlgItemMessage(h, IDC_CAPTION, CCM_CAPTION_SETTARGET, (WPARAM)Target(), 0);
        return TRUE;
    }
    case WM_COMMAND: {
        int id = LOWORD(w), code = HIWORD(w);
        if (id == IDOK) {
            EndDialog(h, IDOK);
            return TRUE;
        }
        if (id == IDC_SLIDEREDIT) {
            // A typed number moves the slider; the slider's own writes while
            // it is dragged are not echoed back.
            BOOL ok;
            int v = (int)GetDlgItemInt(h, IDC_SLIDEREDIT, &ok, TRUE);
            if (code == EN_CHANGE && ok && GetCapture() != GetDlgItem(h, IDC_SLIDER)) {
                LONG x = v;
                SendDlgItemMessage(h, IDC_SLIDER, CCM_SETVALUE, CC_VALUE_TYPED, (LPARAM)&x);
            }
            return TRUE;
        }
        if (id == IDC_COUNTEDIT)
            return TRUE;
        if (code == 0 && l == 0) {
            g_run->parentCommands.push_back(id);
            return TRUE;
        }
        g_run->notes.push_back({id, code, 0});
        if (id == IDC_PICT32 || id == IDC_PICTCMYK)
            g_run->notes.back().lParam = l;
        else
            EXPECT_EQ((HWND)l, GetDlgItem(h, id)) << id;
        // The group's re-press: a click that released the chosen button
        // leaves it chosen.
        if (IsGroup(id) && (code == CCN_CLICKED || code == CCN_RELEASED))
            EnableGroupButton(h, IDC_PEN, IDC_OVAL, id);
        return TRUE;
    }
    }
    return FALSE;
}

class ZovCC : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = LoadLibrary("ZovCC.DLL");
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override { FreeLibrary(module); }
    HMODULE module = nullptr;
};

// Runs the dialog modally while script drives it from another thread, then
// closes it.
void RunDialog(Session &run, const std::function<void(HWND)> &script)
{
    g_run = &run;
    INT_PTR result = 0;
    WithScript(
        [&] {
            Idle();
            script(run.dialog);
            Idle();
            PostMessage(run.dialog, WM_COMMAND, IDOK, 0);
        },
        [&] { result = DialogBoxParam(NULL, MAKEINTRESOURCE(IDD_CONTROLS), Target(), ControlsProc, 0); });
    EXPECT_EQ(result, IDOK);
    g_run = nullptr;
}

POINT At(HWND dlg, int id, int x, int y)
{
    POINT p = {x, y};
    ClientToScreen(GetDlgItem(dlg, id), &p);
    return p;
}

POINT Centre(HWND dlg, int id)
{
    RECT r;
    GetClientRect(GetDlgItem(dlg, id), &r);
    return At(dlg, id, r.right / 2, r.bottom / 2);
}

void ClickAt(POINT p)
{
    Click(p.x, p.y);
}

void Press(POINT p, UINT down = WM_LBUTTONDOWN)
{
    Idle();
    UserMouseInput(WM_MOUSEMOVE, p.x, p.y);
    UserMouseInput(down, p.x, p.y);
    Idle();
}

void Release(POINT p, UINT up = WM_LBUTTONUP)
{
    Idle();
    UserMouseInput(up, p.x, p.y);
    Idle();
}

void MoveTo(POINT p)
{
    Idle();
    UserMouseInput(WM_MOUSEMOVE, p.x, p.y);
    Idle();
}

std::string Text(HWND dlg, int id)
{
    // Asked of the edit box itself: from another thread GetWindowText reads
    // only the text the window was last given, not what was typed.
    char buf[64] = "";
    SendDlgItemMessage(dlg, id, WM_GETTEXT, sizeof buf, (LPARAM)buf);
    return buf;
}

LONG IntValue(HWND dlg, int id)
{
    const LONG *p = (const LONG *)SendDlgItemMessage(dlg, id, CCM_GETVALUE, 0, 0);
    return p ? *p : -999;
}

double DoubleValue(HWND dlg, int id)
{
    const double *p = (const double *)SendDlgItemMessage(dlg, id, CCM_GETVALUE, 0, 0);
    return p ? *p : -999;
}

int Count(const std::vector<Note> &notes, int id, int code)
{
    int n = 0;
    for (const Note &x : notes)
        n += x.id == id && x.code == code;
    return n;
}

LRESULT State(HWND dlg, int id)
{
    return SendDlgItemMessage(dlg, id, BM_GETSTATE, 0, 0);
}

TEST_F(ZovCC, ModuleExportsAndRegistersAndCanBeMissing)
{
    EXPECT_EQ(GetProcAddress(module, "CrackCCMessage"), (FARPROC)(void *)&CrackCCMessage);
    EXPECT_EQ(GetProcAddress(module, "EnableGroupButton"), (FARPROC)(void *)&EnableGroupButton);
    EXPECT_EQ(GetProcAddress(module, "ZovCCUpdateSystemColors"), (FARPROC)(void *)&ZovCCUpdateSystemColors);
    EXPECT_EQ(GetProcAddress(module, "SetCCRowCacheLimit"), (FARPROC)(void *)&SetCCRowCacheLimit);
    for (const char *c : {CC_BITMAPBUTTON_CLASS, CC_SPINBUTTON_CLASS, CC_SLIDERBAR_CLASS, CC_PICTUREBOX_CLASS,
                          CC_CAPTIONBAR_CLASS}) {
        WNDCLASS wc;
        EXPECT_TRUE(GetClassInfo(NULL, c, &wc)) << c;
    }
    // The start-up's missing-library path.
    ZovCCSetMissing(TRUE);
    SetLastError(0);
    EXPECT_EQ(LoadLibrary("ZovCC.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
    ZovCCSetMissing(FALSE);
    HMODULE again = LoadLibrary("zovcc.dll");
    EXPECT_EQ(again, module);
    FreeLibrary(again);
    // The identity: every message comes out as it went in.
    UINT msg = WM_COMMAND;
    WPARAM w = MAKEWPARAM(7, CCN_CHANGED);
    LPARAM l = 1234;
    EXPECT_EQ(CrackCCMessage(NULL, &msg, &w, &l), 0);
    EXPECT_EQ(msg, (UINT)WM_COMMAND);
    EXPECT_EQ(w, (WPARAM)MAKEWPARAM(7, CCN_CHANGED));
    EXPECT_EQ(l, 1234);
}

TEST_F(ZovCC, BitmapButtonsLatchGroupAndRepeat)
{
    Session run;
    LRESULT afterFirst[3] = {}, afterSecond = 0, afterApply = 0, reversed[4] = {};
    RunDialog(run, [&](HWND d) {
        ClickAt(Centre(d, IDC_BOX));  // released: pushed, 1000; the group follows
        const int group[] = {IDC_PEN, IDC_BOX, IDC_OVAL, IDC_APPLY};
        for (int i = 0; i < 3; i++)
            afterFirst[i] = State(d, group[i]);
        Sleep(GetDoubleClickTime() + 50);
        ClickAt(Centre(d, IDC_BOX));  // pushed: released, 1002; pushed again by the dialog
        afterSecond = State(d, IDC_BOX);
        ClickAt(Centre(d, IDC_APPLY));  // no style bits: releases itself
        afterApply = State(d, IDC_APPLY);
        Sleep(GetDoubleClickTime() + 50);
        POINT oval = Centre(d, IDC_OVAL);
        Click(oval.x, oval.y);
        Press(oval, WM_LBUTTONDOWN);   // the second press of a double click
        Release(oval);
        // The auto-repeat arrow while held.
        Press(Centre(d, IDC_REPEAT));
        Sleep(700);
        Release(Centre(d, IDC_REPEAT));
        // A group named last to first; a button after it is not touched.
        SendDlgItemMessage(d, IDC_APPLY, CCM_BUTTON_PUSH, 0, 0);
        EnableGroupButton(d, IDC_OVAL, IDC_PEN, IDC_BOX);
        for (int i = 0; i < 4; i++)
            reversed[i] = State(d, group[i]);
        // Disabled, a button is silent.
        SendDlgItemMessage(d, IDC_PEN, CCM_DISABLE, 0, 0);
        ClickAt(Centre(d, IDC_PEN));
        SendDlgItemMessage(d, IDC_PEN, CCM_ENABLE, 0, 0);
    });
    EXPECT_EQ(afterFirst[0], 0);
    EXPECT_EQ(afterFirst[1], BST_PUSHED);
    EXPECT_EQ(afterFirst[2], 0);
    EXPECT_EQ(afterSecond, BST_PUSHED);
    EXPECT_EQ(afterApply, 0);
    EXPECT_EQ(reversed[0], 0);
    EXPECT_EQ(reversed[1], BST_PUSHED);
    EXPECT_EQ(reversed[2], 0);
    EXPECT_EQ(reversed[3], BST_PUSHED);
    ASSERT_GE(run.notes.size(), 6u);
    std::vector<Note> first(run.notes.begin(), run.notes.begin() + 5);
    EXPECT_EQ(first, (std::vector<Note>{{IDC_BOX, CCN_CLICKED, 0},
                                        {IDC_BOX, CCN_RELEASED, 0},
                                        {IDC_APPLY, CCN_CLICKED, 0},
                                        {IDC_OVAL, CCN_CLICKED, 0},
                                        {IDC_OVAL, CCN_DOUBLECLICKED, 0}}));
    EXPECT_GE(Count(run.notes, IDC_REPEAT, CCN_ACTIVATED), 3);  // the press and the repeats
    EXPECT_EQ(Count(run.notes, IDC_PEN, CCN_CLICKED) + Count(run.notes, IDC_PEN, CCN_RELEASED), 0);
}

TEST_F(ZovCC, SliderKeysDragAndTypedValue)
{
    Session run;
    std::string initial, midDrag, afterDrag, afterKeys, typed;
    LONG valueAfterDrag = 0, valueAfterKeys = 0, valueTyped = 0;
    size_t changesMidDrag = 99, changesAfterDrag = 0;
    const LONG *whileEmpty = (const LONG *)1;
    RunDialog(run, [&](HWND d) {
        initial = Text(d, IDC_SLIDEREDIT);
        // Drag the thumb from its place to the far right.
        RECT r;
        GetClientRect(GetDlgItem(d, IDC_SLIDER), &r);
        POINT thumb = At(d, IDC_SLIDER, 4 + (int)(100.0 * (r.right - 11) / 255 + 0.5), r.bottom / 2);
        Press(thumb);
        MoveTo(At(d, IDC_SLIDER, r.right / 2, r.bottom / 2));
        midDrag = Text(d, IDC_SLIDEREDIT);
        changesMidDrag = (size_t)Count(run.notes, IDC_SLIDER, CCN_CHANGED);
        MoveTo(At(d, IDC_SLIDER, r.right + 30, r.bottom / 2));
        Release(At(d, IDC_SLIDER, r.right + 30, r.bottom / 2));
        afterDrag = Text(d, IDC_SLIDEREDIT);
        valueAfterDrag = IntValue(d, IDC_SLIDER);
        changesAfterDrag = (size_t)Count(run.notes, IDC_SLIDER, CCN_CHANGED);
        // The slider has the focus from the press: keys step it.
        Key(VK_LEFT);
        Key(VK_LEFT);
        Key(VK_HOME);
        Key(VK_RIGHT);
        afterKeys = Text(d, IDC_SLIDEREDIT);
        valueAfterKeys = IntValue(d, IDC_SLIDER);
        // A number typed into the edit box moves it.
        ClickAt(Centre(d, IDC_SLIDEREDIT));
        Key(VK_END);
        Key(VK_BACK);
        Key(VK_BACK);
        whileEmpty = (const LONG *)SendDlgItemMessage(d, IDC_SLIDER, CCM_GETVALUE, 0, 0);
        Key('4');
        Key('2');
        typed = Text(d, IDC_SLIDEREDIT);
        valueTyped = IntValue(d, IDC_SLIDER);
    });
    EXPECT_EQ(initial, "100");
    EXPECT_NE(midDrag, "100");  // shown live
    EXPECT_EQ(changesMidDrag, 0u);  // reported when the drag ends
    EXPECT_EQ(afterDrag, "255");
    EXPECT_EQ(valueAfterDrag, 255);
    EXPECT_EQ(changesAfterDrag, 1u);
    EXPECT_EQ(afterKeys, "1");
    EXPECT_EQ(valueAfterKeys, 1);
    EXPECT_EQ(whileEmpty, nullptr);
    EXPECT_EQ(typed, "42");
    EXPECT_EQ(valueTyped, 42);
    // One 1001 for the drag and one per key; typing is silent.
    EXPECT_EQ(Count(run.notes, IDC_SLIDER, CCN_CHANGED), 5);
}

TEST_F(ZovCC, SpinsStepWithinTheirRange)
{
    Session run;
    double afterClicks = 0, afterDown = 0, atTop = 0;
    int changesToTop = 0;
    std::string countText, countAtMax;
    RunDialog(run, [&](HWND d) {
        RECT r;
        GetClientRect(GetDlgItem(d, IDC_GAMMA), &r);
        POINT up = At(d, IDC_GAMMA, r.right - 3, 2), down = At(d, IDC_GAMMA, r.right - 3, r.bottom - 3);
        for (int i = 0; i < 3; i++)
            ClickAt(up);
        afterClicks = DoubleValue(d, IDC_GAMMA);
        ClickAt(down);
        afterDown = DoubleValue(d, IDC_GAMMA);
        // Held, the arrow repeats up to the maximum and stops there.
        int before = Count(run.notes, IDC_GAMMA, CCN_CHANGED);
        Press(up);
        Sleep(1500);
        Release(up);
        atTop = DoubleValue(d, IDC_GAMMA);
        changesToTop = Count(run.notes, IDC_GAMMA, CCN_CHANGED) - before;
        // The whole spin and its partner edit box.
        countText = Text(d, IDC_COUNTEDIT);
        GetClientRect(GetDlgItem(d, IDC_COUNT), &r);
        LONG v = 25;
        SendDlgItemMessage(d, IDC_COUNT, CCM_SETVALUE, 0, (LPARAM)&v);
        ClickAt(At(d, IDC_COUNT, r.right / 2, 1));  // at the maximum: no change
        countAtMax = Text(d, IDC_COUNTEDIT);
    });
    EXPECT_DOUBLE_EQ(afterClicks, 1.3);
    EXPECT_DOUBLE_EQ(afterDown, 1.2);
    EXPECT_DOUBLE_EQ(atTop, 2.0);
    EXPECT_EQ(changesToTop, 8);
    EXPECT_EQ(countText, "5");
    EXPECT_EQ(countAtMax, "20");
    // Every arrow let go sends 1002; a press that changes nothing sends no 1001.
    EXPECT_EQ(Count(run.notes, IDC_GAMMA, CCN_RELEASED), 5);
    EXPECT_EQ(Count(run.notes, IDC_COUNT, CCN_CHANGED), 0);
    EXPECT_EQ(Count(run.notes, IDC_COUNT, CCN_RELEASED), 1);
}

COLORREF ScreenPixel(POINT p)
{
    HDC screen = GetDC(NULL);
    COLORREF c = GetPixel(screen, p.x, p.y);
    ReleaseDC(NULL, screen);
    return c;
}

TEST_F(ZovCC, PictureBoxesShowPicturesAndReportTheMouse)
{
    Session run;
    COLORREF top = 0, bottomRight = 0, cmyk = 0, outside = 0;
    const BYTE *kept = nullptr;
    int w = 0, h = 0;
    RunDialog(run, [&](HWND d) {
        top = ScreenPixel(At(d, IDC_PICT32, 5, 2));
        bottomRight = ScreenPixel(At(d, IDC_PICT32, PictW - 1, PictH - 1));
        cmyk = ScreenPixel(At(d, IDC_PICTCMYK, 10, 10));
        outside = ScreenPixel(At(d, IDC_PICT32, PictW + 2, 2));
        ZovCCGetPicture(GetDlgItem(d, IDC_PICTCMYK), &w, &h, &kept);
        ClickAt(At(d, IDC_PICT32, 10, 7));
        Press(At(d, IDC_PICT32, 20, 20), WM_RBUTTONDOWN);
        MoveTo(At(d, IDC_PICT32, 25, 22));
        Release(At(d, IDC_PICT32, 25, 22), WM_RBUTTONUP);
        MoveTo(At(d, IDC_PICT32, 30, 30));  // no capture: no move report
        Press(At(d, IDC_PICT32, 3, 4));
        MoveTo(At(d, IDC_PICT32, -5, 8));   // outside, still captured
        Release(At(d, IDC_PICT32, -5, 8));
    });
    EXPECT_EQ(top, RGB(220, 0, 0));
    EXPECT_EQ(bottomRight, RGB(0, 0, 255));
    const std::vector<BYTE> converted = ConvertedCmyk(0, 0, 200, 50);
    EXPECT_EQ(cmyk, RGB(converted[2], converted[1], converted[0]));  // through the exported converter
    EXPECT_NE(converted[2], 5);
    EXPECT_EQ(outside, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(w, PictW);
    EXPECT_EQ(h, PictH);
    ASSERT_NE(kept, nullptr);
    const std::vector<Note> expect = {
        {IDC_PICT32, CCN_PICT_LDOWN, MAKELPARAM(10, 7)},  {IDC_PICT32, CCN_PICT_LUP, MAKELPARAM(10, 7)},
        {IDC_PICT32, CCN_PICT_RDOWN, MAKELPARAM(20, 20)}, {IDC_PICT32, CCN_PICT_MOVE, MAKELPARAM(25, 22)},
        {IDC_PICT32, CCN_PICT_RUP, MAKELPARAM(25, 22)},   {IDC_PICT32, CCN_PICT_LDOWN, MAKELPARAM(3, 4)},
        {IDC_PICT32, CCN_PICT_MOVE, MAKELPARAM(-5, 8)},   {IDC_PICT32, CCN_PICT_LUP, MAKELPARAM(-5, 8)},
    };
    EXPECT_EQ(run.notes, expect);
}

TEST_F(ZovCC, CaptionBarRollsMovesAndDeliversItsMenu)
{
    Session run;
    RECT full = {}, rolled = {}, unrolled = {}, silentUp = {}, moved = {}, before = {};
    LRESULT isRolled = -1, isDown = -1;
    RunDialog(run, [&](HWND d) {
        GetWindowRect(d, &full);
        RECT bar;
        GetClientRect(GetDlgItem(d, IDC_CAPTION), &bar);
        POINT roll = At(d, IDC_CAPTION, bar.right - 3, bar.bottom / 2);
        ClickAt(roll);
        GetWindowRect(d, &rolled);
        isRolled = SendDlgItemMessage(d, IDC_CAPTION, CCM_CAPTION_ISROLLED, 0, 0);
        ClickAt(roll);
        GetWindowRect(d, &unrolled);
        isDown = SendDlgItemMessage(d, IDC_CAPTION, CCM_CAPTION_ISROLLED, 0, 0);
        SendDlgItemMessage(d, IDC_CAPTION, CCM_CAPTION_ROLLUP, 0, 0);
        GetWindowRect(d, &silentUp);
        SendDlgItemMessage(d, IDC_CAPTION, CCM_CAPTION_ROLLDOWN, 0, 0);
        // The glyph's menu: its second item goes to the 1230 window.
        ClickAt(At(d, IDC_CAPTION, 3, bar.bottom / 2));
        HMENU menu = NULL;
        SendDlgItemMessage(d, IDC_CAPTION, CCM_CAPTION_GETMENU, 0, (LPARAM)&menu);
        RECT item = {};
        if (GetMenuItemRect(NULL, menu, 1, &item))
            Click((item.left + item.right) / 2, (item.top + item.bottom) / 2);
        else
            Key(VK_ESCAPE);
        // Without a command window the parent gets them.
        SendDlgItemMessage(d, IDC_CAPTION, CCM_CAPTION_SETTARGET, 0, 0);
        ClickAt(At(d, IDC_CAPTION, 3, bar.bottom / 2));
        if (GetMenuItemRect(NULL, menu, 0, &item))
            Click((item.left + item.right) / 2, (item.top + item.bottom) / 2);
        else
            Key(VK_ESCAPE);
        // A drag on the title moves the tool window.
        GetWindowRect(d, &before);
        POINT from = At(d, IDC_CAPTION, bar.right / 2, bar.bottom / 2);
        Press(from);
        MoveTo({from.x + 15, from.y + 10});
        MoveTo({from.x + 30, from.y + 20});
        Release({from.x + 30, from.y + 20});
        GetWindowRect(d, &moved);
    });
    int barBottom = 0;
    {
        // The rolled window keeps the caption bar and its border only.
        EXPECT_LT(rolled.bottom - rolled.top, 30);
        barBottom = rolled.bottom - rolled.top;
    }
    EXPECT_GT(barBottom, 8);
    EXPECT_EQ(rolled.right - rolled.left, full.right - full.left);
    EXPECT_EQ(isRolled, 1);
    EXPECT_EQ(isDown, 0);
    EXPECT_TRUE(EqualRect(&unrolled, &full));
    EXPECT_EQ(silentUp.bottom - silentUp.top, barBottom);
    EXPECT_EQ(run.notes, (std::vector<Note>{{IDC_CAPTION, CCN_CLICKED, 0}, {IDC_CAPTION, CCN_CHANGED, 0}}));
    EXPECT_EQ(run.targetCommands, std::vector<int>{IDM_OPTIONS});
    EXPECT_EQ(run.parentCommands, std::vector<int>{IDM_ROLLUP});
    EXPECT_EQ(moved.left - before.left, 30);
    EXPECT_EQ(moved.top - before.top, 20);
}

// Messages sent straight to controls on a plain parent: value round trips.
LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_COMMAND && g_run && LOWORD(w) != 11)  // not the edit box's own
        g_run->notes.push_back({LOWORD(w), HIWORD(w), 0});
    return DefWindowProc(h, m, w, l);
}

HWND Parent()
{
    static HWND parent = [] {
        WNDCLASS wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = "ZovccParent";
        RegisterClass(&wc);
        return CreateWindow("ZovccParent", "", WS_POPUP, 0, 0, 300, 200, NULL, NULL, NULL, NULL);
    }();
    return parent;
}

TEST_F(ZovCC, ValuesRangesAndTheirTypes)
{
    Session run;
    g_run = &run;
    HWND p = Parent();
    HWND edit = CreateWindow("EDIT", "", WS_CHILD, 0, 0, 40, 12, p, (HMENU)11, NULL, NULL);
    HWND slider = CreateWindow(CC_SLIDERBAR_CLASS, "0 255 1 11", WS_CHILD, 0, 20, 100, 12, p, (HMENU)10, NULL, NULL);
    HWND spin = CreateWindow(CC_SPINBUTTON_CLASS, "0.0 9999.9 .1", WS_CHILD | CCSS_DECIMAL, 0, 40, 40, 12, p,
                             (HMENU)12, NULL, NULL);
    HWND whole = CreateWindow(CC_SPINBUTTON_CLASS, "2 20 1", WS_CHILD | CCSS_WHOLE, 0, 60, 40, 12, p, (HMENU)13,
                              NULL, NULL);
    ASSERT_TRUE(edit && slider && spin && whole);
    char text[32];

    struct Case {
        HWND *control;
        UINT msg;
        WPARAM wParam;
        double in[2];
        double writtenBack;  // what *lParam holds after the call
        double value;        // what 1326 answers afterwards
    };
    const Case cases[] = {
        {&slider, CCM_SETVALUE, 0, {300}, 255, 255},
        {&slider, CCM_SETRANGE, 0, {10, 50}, 10, 50},          // the value follows the range
        {&slider, CCM_SETVALUE, 0, {-4}, 10, 10},
        {&slider, CCM_SETRANGE, 0, {90, 20}, 90, 20},          // given backwards
        {&slider, CCM_SETMAX, 0, {60}, 60, 20},
        {&slider, CCM_SETMAX, 0, {15}, 15, 15},                // the minimum comes down with it
        {&slider, CCM_SETRANGE, 0, {0, 60}, 0, 15},
        {&slider, CCM_SETVALUE, CC_VALUE_TYPED, {33}, 33, 33},
        {&spin, CCM_SETVALUE, 0, {2.26}, 2.3, 2.3},            // tenths, as the step
        {&spin, CCM_SETRANGE, 0, {0.5, 1.5}, 0.5, 1.5},
        {&spin, CCM_SETVALUE, 0, {0.2}, 0.5, 0.5},
        {&whole, CCM_SETVALUE, 0, {7.6}, 7, 7},                // an i32 went in: 7
        {&whole, CCM_SETVALUE, 0, {1}, 2, 2},
    };
    for (const Case &c : cases) {
        LONG ints[2] = {(LONG)c.in[0], (LONG)c.in[1]};
        double doubles[2] = {c.in[0], c.in[1]};
        bool dbl = *c.control == spin;
        SendMessage(*c.control, c.msg, c.wParam, dbl ? (LPARAM)doubles : (LPARAM)ints);
        double back = dbl ? doubles[0] : ints[0];
        if (c.msg == CCM_SETVALUE) {
            EXPECT_DOUBLE_EQ(back, c.writtenBack) << c.msg << " " << c.in[0];
        }
        LRESULT r = SendMessage(*c.control, CCM_GETVALUE, 0, 0);
        ASSERT_NE(r, 0);
        EXPECT_DOUBLE_EQ(dbl ? *(const double *)r : *(const LONG *)r, c.value) << c.msg << " " << c.in[0];
    }
    // The typed value did not rewrite the edit box; the others did.
    GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "15");
    EXPECT_EQ(SendMessage(slider, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
    // Decimals and step of a decimal spin.
    SendMessage(spin, CCM_SPIN_DECIMALS, 1, 2);
    double v = 1.234, step = 0.05;
    SendMessage(spin, CCM_SETVALUE, 0, (LPARAM)&v);
    EXPECT_DOUBLE_EQ(v, 1.23);
    SendMessage(spin, CCM_SPIN_SETSTEP, 1, (LPARAM)&step);
    SendMessage(spin, WM_KEYDOWN, VK_UP, 0);
    EXPECT_DOUBLE_EQ(*(const double *)SendMessage(spin, CCM_GETVALUE, 0, 0), 1.28);
    // A decimal spin made with whole numbers takes a finer step.
    HWND coarse = CreateWindow(CC_SPINBUTTON_CLASS, "0 10 1", WS_CHILD | CCSS_DECIMAL, 0, 80, 40, 12, p, (HMENU)14,
                               NULL, NULL);
    double quarter = 0.25;
    SendMessage(coarse, CCM_SPIN_SETSTEP, 1, (LPARAM)&quarter);
    SendMessage(coarse, WM_KEYDOWN, VK_UP, 0);
    EXPECT_DOUBLE_EQ(*(const double *)SendMessage(coarse, CCM_GETVALUE, 0, 0), 0.25);
    DestroyWindow(coarse);
    // A spin switched to whole numbers rounds its value and takes i32s.
    SendMessage(spin, CCM_SPIN_WHOLE, 1, 0);
    EXPECT_EQ(*(const LONG *)SendMessage(spin, CCM_GETVALUE, 0, 0), 1);
    // 1327 and 1328 disable and enable; 1001 came only from the key step.
    SendMessage(slider, CCM_VALUE_DISABLE, 0, 0);
    EXPECT_FALSE(IsWindowEnabled(slider));
    SendMessage(slider, CCM_VALUE_ENABLE, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(slider));
    EXPECT_EQ(run.notes, (std::vector<Note>{{12, CCN_CHANGED, 0}, {14, CCN_CHANGED, 0}}));
    // A slider whose edit holds no number answers null.
    SetWindowText(edit, "x");
    EXPECT_EQ(SendMessage(slider, CCM_GETVALUE, 0, 0), 0);
    for (HWND c : {edit, slider, spin, whole})
        DestroyWindow(c);
    g_run = nullptr;
}

TEST_F(ZovCC, PictureIsCopiedAndKindsChooseThePixelOrder)
{
    HWND box = CreateWindow(CC_PICTUREBOX_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, PictW, PictH, Parent(), (HMENU)20,
                            NULL, NULL);
    ASSERT_NE(box, nullptr);
    struct Kind {
        LONG kind;
        bool cmyk;
    };
    for (Kind k : {Kind{3, false}, Kind{19, true}, Kind{65, false}, Kind{81, true}, Kind{67, false}, Kind{83, true},
                   Kind{69, false}, Kind{197, false}, Kind{515, false}}) {
        std::vector<BYTE> px = PictureCmyk();
        EXPECT_TRUE(SendPicture(box, k.kind, px)) << k.kind;
        // The box's copy is its own: the caller's buffer is free to go.
        std::fill(px.begin(), px.end(), 0xEE);
        int w, h;
        const BYTE *shown;
        ASSERT_TRUE(ZovCCGetPicture(box, &w, &h, &shown));
        std::vector<BYTE> first(shown, shown + 4);
        // B, G, R as sent, or converted once from Y, M, C, K.
        EXPECT_EQ(first, k.cmyk ? ConvertedCmyk(0, 0, 200, 50) : (std::vector<BYTE>{0, 0, 200, 50})) << k.kind;
    }
    // What the box cannot show is refused and the last picture stays.
    std::vector<BYTE> px = Picture32();
    EXPECT_FALSE(SendPicture(box, 67, px, 24));
    CCPICTURE none = {0, 0, 67, nullptr, 32, PictW, PictH, 0, 0, 0};
    EXPECT_FALSE(SendMessage(box, CCM_SETPICTURE, 0, (LPARAM)&none));
    CCPICTURE empty = {0, 0, 67, px.data(), 32, 0, PictH, 0, 0, 0};
    EXPECT_FALSE(SendMessage(box, CCM_SETPICTURE, 0, (LPARAM)&empty));
    EXPECT_FALSE(SendMessage(box, CCM_SETPICTURE, 0, 0));
    int w, h;
    const BYTE *shown;
    ASSERT_TRUE(ZovCCGetPicture(box, &w, &h, &shown));
    EXPECT_EQ(shown[2], 200);
    DestroyWindow(box);
}

TEST_F(ZovCC, BandsOfAnyHeightDrawTheWholePicture)
{
    Parent();  // registers the class
    HWND top = CreateWindow("ZovccParent", "", WS_POPUP | WS_VISIBLE, 50, 50, PictW, PictH, NULL, NULL, NULL, NULL);
    HWND box = CreateWindow(CC_PICTUREBOX_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, PictW, PictH, top, (HMENU)20, NULL,
                            NULL);
    std::vector<BYTE> px = Picture32();
    SendPicture(box, 3, px);
    for (int rows : {7, 1, 1000, 0}) {
        SetCCRowCacheLimit(rows);
        InvalidateRect(box, NULL, TRUE);
        UpdateWindow(box);
        for (int y : {0, PictH / 2 - 1, PictH / 2, PictH - 1}) {
            POINT p = {PictW - 1, y};
            ClientToScreen(box, &p);
            EXPECT_EQ(ScreenPixel(p), y < PictH / 2 ? RGB(220, 0, 0) : RGB(0, 0, 255)) << rows << " " << y;
        }
    }
    DestroyWindow(top);
}

TEST_F(ZovCC, PictureBoxTextNamesABitmapShownCentred)
{
    Parent();
    HWND top = CreateWindow("ZovccParent", "", WS_POPUP | WS_VISIBLE, 200, 50, 40, 40, NULL, NULL, NULL, NULL);
    HWND box = CreateWindow(CC_PICTUREBOX_CLASS, "BMP_TEST_BOX", WS_CHILD | WS_VISIBLE | CCPS_CENTER, 0, 0, 40, 40, top,
                            (HMENU)21, NULL, NULL);
    UpdateWindow(top);
    // The 16 x 16 bitmap's yellow square, its middle at the box's middle.
    POINT middle = {20, 20}, corner = {2, 2};
    ClientToScreen(box, &middle);
    ClientToScreen(box, &corner);
    EXPECT_EQ(ScreenPixel(middle), RGB(255, 255, 0));
    EXPECT_EQ(ScreenPixel(corner), GetSysColor(COLOR_BTNFACE));
    DestroyWindow(top);
}

TEST_F(ZovCC, SystemColourChangeRedrawsWithNewBrushes)
{
    Parent();
    HWND top = CreateWindow("ZovccParent", "", WS_POPUP | WS_VISIBLE, 50, 150, 100, 30, NULL, NULL, NULL, NULL);
    HWND slider = CreateWindow(CC_SLIDERBAR_CLASS, "0 10 1", WS_CHILD | WS_VISIBLE, 0, 0, 100, 30, top, (HMENU)30,
                               NULL, NULL);
    UpdateWindow(top);
    POINT corner = {50, 2};  // the face above the track
    ClientToScreen(slider, &corner);
    COLORREF was = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(ScreenPixel(corner), was);
    int which = COLOR_BTNFACE;
    COLORREF olive = RGB(128, 128, 0);
    SetSysColors(1, &which, &olive);
    ZovCCUpdateSystemColors();
    UpdateWindow(slider);
    EXPECT_EQ(ScreenPixel(corner), olive);
    SetSysColors(1, &which, &was);
    ZovCCUpdateSystemColors();
    DestroyWindow(top);
}

// Dark or coloured pixels in a control: what it drew.
int InkIn(HWND hwnd)
{
    // The screen is composed once, into a bitmap of the window's size, and
    // its pixels read from there.
    RECT r;
    GetWindowRect(hwnd, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(NULL);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    ReleaseDC(NULL, screen);
    COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT), window = GetSysColor(COLOR_WINDOW);
    int ink = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            COLORREF c = GetPixel(mem, x, y);
            if (c != face && c != light && c != window)
                ink++;
        }
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    return ink;
}

TEST_F(ZovCC, SnapshotShowsEveryControl)
{
    Session run;
    g_run = &run;
    HWND d = CreateDialogParam(NULL, MAKEINTRESOURCE(IDD_CONTROLS), Target(), ControlsProc, 0);
    ASSERT_NE(d, nullptr);
    SendDlgItemMessage(d, IDC_OVAL, CCM_DISABLE, 0, 0);
    ShowWindow(d, SW_SHOW);
    UpdateWindow(d);
    Pump();
    UpdateWindow(d);
    std::string err;
    std::string path = std::string(PELLORA_BINARY_DIR) + "/zovcc_dialog.png";
    EXPECT_TRUE(WriteScreenPng(path.c_str(), &err)) << err;
    for (int id : {IDC_CAPTION, IDC_PEN, IDC_BOX, IDC_OVAL, IDC_APPLY, IDC_REPEAT, IDC_SLIDER, IDC_SLIDEREDIT, IDC_GAMMA,
                   IDC_COUNT, IDC_COUNTEDIT, IDC_PICT32, IDC_PICTCMYK})
        EXPECT_GT(InkIn(GetDlgItem(d, id)), 10) << id;
    DestroyWindow(d);
    g_run = nullptr;
}

} // namespace
