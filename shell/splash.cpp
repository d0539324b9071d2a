// The splash window shown during start-up, and the About box.
#include "shell/shell.h"
#include "resources/commands.h"
#include "resources/messages.h"

#include <stdarg.h>

// Creates and tears down one captionless popup with a picture inside it, and runs the modal About
// dialog. ShowSplash turns show codes into calls of CreateSplashWindow, which does both jobs and
// keeps the window in hwndSplash. The window class is registered at each creation and unregistered
// at each teardown, so the two must alternate: while the class is still registered, another
// creation stops at RegisterClass and answers null.
HWND hwndSplash;
static BOOL SplashShown;

static LRESULT CALLBACK SplashWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

HWND CreateSplashWindow(int unused, int create, int enableFrame)
{
    (void)unused;
    // The frame is enabled before the splash goes, so that it can take the activation; this
    // happens even when no splash window exists.
    if (!create) {
        if (enableFrame && hwndFrame) {
            EnableWindow(hwndFrame, TRUE);
            SetFocus(hwndFrame);
        }
        if (!IsWindow(hwndSplash)) {
            hwndSplash = NULL;
            return NULL;
        }
        // Windows refuses to unregister a class that still has a window, so the window is
        // destroyed first.
        DestroyWindow(hwndSplash);
        UnregisterClass("AboutBoxClass", hInst);
        hwndSplash = NULL;
        return NULL;
    }
    WNDCLASS wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = SplashWndProc;
    wc.hInstance = hInst;
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "AboutBoxClass";
    if (!RegisterClass(&wc))
        return NULL;
    // Adds the dialog frame on both sides so the client area keeps the picture's 300 pixels: a
    // 3-pixel frame gives 306.
    int width = 300 + 2 * GetSystemMetrics(SM_CXDLGFRAME);
    int height = 300 + 2 * GetSystemMetrics(SM_CYDLGFRAME);
    int left = GetSystemMetrics(SM_CXSCREEN) / 2 - width / 2;
    int top = GetSystemMetrics(SM_CYSCREEN) / 2 - height / 2;
    hwndSplash = CreateWindowEx(0, "AboutBoxClass", NULL, WS_POPUP | WS_VISIBLE | WS_DLGFRAME, left, top,
                                width, height, hwndFrame, NULL, hInst, NULL);
    if (!hwndSplash) {
        MessageBoxF(NULL, NULL, MB_ICONHAND, "%s", MessageText(MSG_CREATEWINDOW));
        UnregisterClass("AboutBoxClass", hInst);
        return NULL;
    }
    CreateWindowEx(0, "Picture Box Class", "DIB_ABOUT_PICT", WS_CHILD | WS_VISIBLE | 2, 0, 0, 300, 300,
                   hwndSplash, (HMENU)(INT_PTR)IDC_ABOUT_PICTURE, hInst, NULL);
    // Paints window and picture before returning, without waiting for a message loop.
    RedrawWindow(hwndSplash, NULL, NULL, RDW_INTERNALPAINT | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return hwndSplash;
}

HWND ShowSplash(HWND owner, int show)
{
    (void)owner;
    if (show == SW_SHOW) {
        SplashShown = TRUE;
        return CreateSplashWindow(0, 1, 0);
    }
    // Any code other than SW_SHOW and 0 leaves the splash as it is and answers null.
    if (show == 0) {
        SplashShown = FALSE;
        return CreateSplashWindow(0, 0, 1);
    }
    return NULL;
}

// The splash has no control 28606, so the text is kept nowhere.
int SplashPrintf(const char *format, ...)
{
    if (!format || !hwndSplash)
        return 0;
    char text[256];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    SetDlgItemText(hwndSplash, IDC_SPLASH_TEXT, text);
    // vsnprintf answers the untruncated length, so a 300-character text is reported as the 255
    // characters that fit.
    return n < 0 ? 0 : (n < (int)sizeof text ? n : (int)sizeof text - 1);
}

static INT_PTR CALLBACK AboutDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(hwnd, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void ShowAboutDialog(LPARAM value)
{
    // Held until the dialog closes, so another thread that wants DialogLock waits that long.
    EnterCriticalSection(&DialogLock);
    DoModalDialogParam(hInst, IDD_ABOUT, hwndFrame, AboutDlgProc, value);
    LeaveCriticalSection(&DialogLock);
}
