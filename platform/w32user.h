// Window manager: classes and windows, messages, painting, input, menus, resources, dialogs and controls, the clipboard.
#ifndef PELLORA_W32USER_H
#define PELLORA_W32USER_H

#include "w32types.h"

// ---------------------------------------------------------------- callbacks

typedef DWORD_PTR *PDWORD_PTR;

// What the result means depends on the message. A procedure hands messages it does not handle to
// DefWindowProcA, or to the procedure it replaced through CallWindowProcA.
typedef LRESULT(CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// Nonzero means handled, zero lets the default dialog handling run. It must not call DefDlgProc
// itself, because that calls back into the dialog procedure. A message result proper is stored
// under DWLP_MSGRESULT before returning nonzero.
typedef INT_PTR(CALLBACK *DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK *TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
// Returning zero ends the enumeration early; nonzero asks for the next window. The LPARAM is the
// caller's own value, handed through from the enumerating call.
typedef BOOL(CALLBACK *WNDENUMPROC)(HWND, LPARAM);
typedef LRESULT(CALLBACK *HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);
typedef void(CALLBACK *SENDASYNCPROC)(HWND, UINT, ULONG_PTR, LRESULT);

// ---------------------------------------------------------------- messages

#define WM_NULL 0x0000
// Arrives before CreateWindowExA has returned, so the creator does not hold the handle yet. An
// answer of -1 makes the creation fail.
#define WM_CREATE 0x0001
// Child windows still exist at this point. Memory tied to the window is better freed at
// WM_NCDESTROY, since messages can still arrive in between.
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
// After drawing is turned back on, the window must be invalidated by the caller, or changes made
// in the meantime stay invisible.
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
// Generated for as long as an update region exists. A handler that neither calls BeginPaint and
// EndPaint nor validates the area receives it again and again.
#define WM_PAINT 0x000F
// A request, not a fact: a handler may ask the user and return without doing anything, and the
// window lives on. DefWindowProcA answers it by destroying the window.
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
// Ends the message loop by making GetMessageA return zero. It belongs to the thread and not to a
// window, so a window procedure does not see it.
#define WM_QUIT 0x0012
#define WM_QUERYOPEN 0x0013
// A nonzero answer says that the background is done; zero leaves the erasing to the painter, who
// learns of it from fErase in PAINTSTRUCT.
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_ENDSESSION 0x0016
#define WM_SHOWWINDOW 0x0018
#define WM_CTLCOLOR 0x0019
#define WM_WININICHANGE 0x001A
// The same number under a second name, so one switch statement cannot hold a case for both.
#define WM_SETTINGCHANGE WM_WININICHANGE
#define WM_DEVMODECHANGE 0x001B
#define WM_ACTIVATEAPP 0x001C
#define WM_FONTCHANGE 0x001D
#define WM_TIMECHANGE 0x001E
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_CHILDACTIVATE 0x0022
#define WM_QUEUESYNC 0x0023
#define WM_GETMINMAXINFO 0x0024
#define WM_PAINTICON 0x0026
#define WM_ICONERASEBKGND 0x0027
#define WM_NEXTDLGCTL 0x0028
#define WM_SPOOLERSTATUS 0x002A
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_VKEYTOITEM 0x002E
#define WM_CHARTOITEM 0x002F
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_SETHOTKEY 0x0032
#define WM_GETHOTKEY 0x0033
#define WM_QUERYDRAGICON 0x0037
#define WM_COMPAREITEM 0x0039
#define WM_COMPACTING 0x0041
// lParam points to a WINDOWPOS that the handler may edit, which changes the move or resize before
// it takes place. In WM_WINDOWPOSCHANGED the same record is a report.
#define WM_WINDOWPOSCHANGING 0x0046
// DefWindowProcA derives WM_SIZE and WM_MOVE from this message, so a handler that does not pass it
// on will not see those two.
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_POWER 0x0048
#define WM_COPYDATA 0x004A
#define WM_CANCELJOURNAL 0x004B
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_DISPLAYCHANGE 0x007E
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
// Comes before WM_CREATE and carries the same CREATESTRUCT, which makes it a good place to attach
// lpCreateParams to the window. A zero answer stops the creation.
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
// lParam holds screen coordinates, not client ones. Unpack them with GET_X_LPARAM and
// GET_Y_LPARAM, since a monitor left of or above the main one gives negative values.
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
// The non-client mouse messages lie 0x160 below their client counterparts: 0x00A1 + 0x160 is
// 0x0201, WM_LBUTTONDOWN. Their wParam is a hit-test code in place of MK_ flags, and their
// position is in screen coordinates.
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_NCRBUTTONDBLCLK 0x00A6
#define WM_NCMBUTTONDOWN 0x00A7
#define WM_NCMBUTTONUP 0x00A8
#define WM_NCMBUTTONDBLCLK 0x00A9
// Together with WM_KEYLAST this bounds the keyboard messages for the filter arguments of
// GetMessageA and PeekMessageA: a message from 0x0100 to 0x0108 passes.
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
// Not produced by the keyboard directly: TranslateMessage posts it after a key-down message. A
// loop without that call delivers keys but no characters.
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_SYSDEADCHAR 0x0107
#define WM_KEYLAST 0x0108
// Sent once the controls exist and before the dialog is shown. Return TRUE to accept the default
// focus, or FALSE after setting the focus elsewhere.
#define WM_INITDIALOG 0x0110
// LOWORD(wParam) is the item or control identifier and HIWORD(wParam) the notification code.
// lParam is the control's window, or zero when the command comes from a menu or an accelerator.
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
// Made when the queue holds nothing more urgent, and several elapsed periods can merge into one
// message. Measure time with a clock instead of counting these.
#define WM_TIMER 0x0113
// LOWORD(wParam) is an SB_ code. For the two thumb codes HIWORD(wParam) is the position, cut to 16
// bits; longer ranges need nTrackPos from GetScrollInfo.
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_MENUCHAR 0x0120
#define WM_ENTERIDLE 0x0121
// The seven colour messages are consecutive, 0x0132 to 0x0138, one for each kind of control. The
// handler sets colours in the device context and returns the background brush, which it goes on
// owning.
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
// Replaces the second button-down of a double click, and needs a class with CS_DBLCLKS. Without
// that style two plain button-down messages arrive.
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
// HIWORD(wParam) is the signed rotation, in units of 120 for a notch, so cast it to short. The
// position is in screen coordinates, unlike that of the other client mouse messages.
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELAST 0x020A
#define WM_PARENTNOTIFY 0x0210
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_SIZING 0x0214
// Also arrives when the window gives up the capture itself, which makes it the one place to end a
// drag whatever the cause.
#define WM_CAPTURECHANGED 0x0215
#define WM_MOVING 0x0216
#define WM_MDICREATE 0x0220
#define WM_MDIDESTROY 0x0221
#define WM_MDIACTIVATE 0x0222
#define WM_MDIRESTORE 0x0223
#define WM_MDINEXT 0x0224
#define WM_MDIMAXIMIZE 0x0225
#define WM_MDITILE 0x0226
#define WM_MDICASCADE 0x0227
#define WM_MDIICONARRANGE 0x0228
#define WM_MDIGETACTIVE 0x0229
#define WM_MDISETMENU 0x0230
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_DROPFILES 0x0233
#define WM_MDIREFRESHMENU 0x0234
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
// Asks the clipboard owner for data that it promised by passing a null handle to SetClipboardData.
// The clipboard is already open then, so the handler supplies the data without calling
// OpenClipboard.
#define WM_RENDERFORMAT 0x0305
// Sent to an owner that is about to be destroyed with promises still open. Unlike WM_RENDERFORMAT,
// the handler must open and close the clipboard itself.
#define WM_RENDERALLFORMATS 0x0306
#define WM_DESTROYCLIPBOARD 0x0307
#define WM_DRAWCLIPBOARD 0x0308
#define WM_PAINTCLIPBOARD 0x0309
#define WM_VSCROLLCLIPBOARD 0x030A
#define WM_SIZECLIPBOARD 0x030B
#define WM_ASKCBFORMATNAME 0x030C
#define WM_CHANGECBCHAIN 0x030D
#define WM_HSCROLLCLIPBOARD 0x030E
#define WM_QUERYNEWPALETTE 0x030F
#define WM_PALETTEISCHANGING 0x0310
#define WM_PALETTECHANGED 0x0311
#define WM_HOTKEY 0x0312
#define WM_PRINT 0x0317
#define WM_PRINTCLIENT 0x0318
// Numbers from here to 0x7FFF belong to a window class, so the same number can mean different
// things in different classes; DM_GETDEFID below is WM_USER + 0 for dialogs. Do not broadcast
// them.
#define WM_USER 0x0400
// Numbers from here to 0xBFFF are for messages within one application and do not clash with the
// class messages of controls.
#define WM_APP 0x8000

// WM_ACTIVATE
#define WA_INACTIVE 0
// The state is in LOWORD(wParam), while HIWORD(wParam) tells whether the window is minimized.
// Comparing the whole wParam fails for a minimized window.
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// WM_MOUSEACTIVATE answers
#define MA_ACTIVATE 1
// The two EAT answers discard the mouse message that caused the activation, so the click brings
// the window forward without also pressing something in it.
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4

// WM_SIZE
#define SIZE_RESTORED 0
// The client size that comes with this code is zero, so layout code should leave early instead of
// dividing by it or squeezing its children.
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define SIZE_MAXSHOW 3
#define SIZE_MAXHIDE 4

// WM_SIZING edges
#define WMSZ_LEFT 1
// A corner is the sum of its two edges: top 3 plus left 1 gives 4, bottom 6 plus right 2 gives 8.
// Each value is also the matching hit-test code less 9, as HTLEFT 10 gives 1.
#define WMSZ_RIGHT 2
#define WMSZ_TOP 3
#define WMSZ_TOPLEFT 4
#define WMSZ_TOPRIGHT 5
#define WMSZ_BOTTOM 6
#define WMSZ_BOTTOMLEFT 7
#define WMSZ_BOTTOMRIGHT 8

// WM_SHOWWINDOW lParam
#define SW_PARENTCLOSING 1
// These share the SW_ prefix with the ShowWindow commands but not their meaning: 2 is SW_OTHERZOOM
// here and SW_SHOWMINIMIZED there.
#define SW_OTHERZOOM 2
#define SW_PARENTOPENING 3
#define SW_OTHERUNZOOM 4

// Mouse key flags in wParam
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// Hit-test codes
#define HTERROR (-2)
// Passes the point on to a window underneath that belongs to the same thread, which lets clicks
// fall through an overlay.
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTGROWBOX 4
#define HTSIZE HTGROWBOX
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18
#define HTREDUCE HTMINBUTTON
#define HTZOOM HTMAXBUTTON
// The sizing borders form an unbroken run from 10 to 17, so one range test between these two names
// recognises them. HTBORDER, 18, is a border that cannot be dragged and lies outside the run.
#define HTSIZEFIRST HTLEFT
#define HTSIZELAST HTBOTTOMRIGHT
#define HTOBJECT 19
#define HTCLOSE 20
#define HTHELP 21

// WM_SYSCOMMAND
#define SC_SIZE 0xF000
// The low four bits of wParam are used internally, so compare wParam & 0xFFF0 with these codes. A
// move started by dragging the caption can arrive as 0xF012.
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050
#define SC_CLOSE 0xF060
#define SC_VSCROLL 0xF070
#define SC_HSCROLL 0xF080
#define SC_MOUSEMENU 0xF090
#define SC_KEYMENU 0xF100
#define SC_ARRANGE 0xF110
#define SC_RESTORE 0xF120
#define SC_TASKLIST 0xF130
#define SC_SCREENSAVE 0xF140
#define SC_HOTKEY 0xF150
#define SC_DEFAULT 0xF160
#define SC_ICON SC_MINIMIZE
#define SC_ZOOM SC_MAXIMIZE

// WM_NCCALCSIZE answers
#define WVR_ALIGNTOP 0x0010
#define WVR_ALIGNLEFT 0x0020
#define WVR_ALIGNBOTTOM 0x0040
#define WVR_ALIGNRIGHT 0x0080
#define WVR_HREDRAW 0x0100
#define WVR_VREDRAW 0x0200
#define WVR_REDRAW (WVR_HREDRAW | WVR_VREDRAW)
// Declares that the second and third rectangles of NCCALCSIZE_PARAMS name the areas to copy from
// and to, which replaces the usual choice of preserved content.
#define WVR_VALIDRECTS 0x0400

// WM_PARENTNOTIFY is sent with the child's WM_CREATE or WM_DESTROY, or a button press, in LOWORD(wParam).

// ---------------------------------------------------------------- styles

#define WS_OVERLAPPED 0x00000000L
// This is the top bit, so the LONG returned by GetWindowLongA is negative for such a window. Test
// styles with & and not by size.
#define WS_POPUP 0x80000000L
// Excludes WS_POPUP. For a child, the menu argument of CreateWindowExA is the control's identifier
// and not a menu.
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
// Keeps the parent's painting out of the area of its children, which reduces flicker. Without it
// the parent can draw over them.
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// Two bits, WS_BORDER | WS_DLGFRAME. A test for a caption must compare (style & WS_CAPTION) with
// WS_CAPTION, since a nonzero result is also true of a window with a border alone.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
// Shares its bit with WS_MINIMIZEBOX, as WS_TABSTOP does with WS_MAXIMIZEBOX. The group and tab
// meanings apply to controls, the box meanings to windows with a caption.
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
// Zero, so no bit test can find it: a window is overlapped when it has neither WS_POPUP nor
// WS_CHILD.
#define WS_TILED WS_OVERLAPPED
#define WS_ICONIC WS_MINIMIZE
#define WS_SIZEBOX WS_THICKFRAME
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_TILEDWINDOW WS_OVERLAPPEDWINDOW
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_MDICHILD 0x00000040L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
// Lets Tab navigation descend into the children of this window. A panel inside a dialog without it
// is treated as a single control.
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)
#define WS_EX_PALETTEWINDOW (WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST)

// Invalidates the whole client area on a change of height; CS_HREDRAW does so for width. Without
// them only newly uncovered parts are repainted, which leaves centred or scaled content stale.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
// The window keeps one device context for life, so pens, fonts and origins selected into it
// persist between calls to GetDC and BeginPaint.
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_BYTEALIGNCLIENT 0x1000
#define CS_BYTEALIGNWINDOW 0x2000
#define CS_GLOBALCLASS 0x4000

// The smallest int, which no real position would use. As x it makes the system choose the position
// and y is no longer a coordinate; as width it does the same for the size.
#define CW_USEDEFAULT ((int)0x80000000)

// ---------------------------------------------------------------- ShowWindow, SetWindowPos, GetWindow

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
// Shows the window in its current size and state without activating it, while SW_SHOWNOACTIVATE
// also restores its most recent normal size.
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#define SW_FORCEMINIMIZE 11
#define SW_MAX 11

// The NO flags switch work off, so flags of 0 move, resize, reorder and activate the window in one
// call. Name what should stay unchanged: SWP_NOSIZE lets the cx and cy arguments be ignored.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
// Needed after a change of frame styles with SetWindowLongA: it sends WM_NCCALCSIZE even when the
// size is unchanged, and until then the old frame measurements stay in force.
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#define SWP_NOREPOSITION SWP_NOOWNERZORDER
#define SWP_DEFERERASE 0x2000
#define SWP_ASYNCWINDOWPOS 0x4000

// The value is also that of HWND_DESKTOP and of a null handle; the parameter decides what it
// means. Omitting insertAfter in SetWindowPos therefore asks for the top unless SWP_NOZORDER is
// set.
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
// These negative values are markers and not windows. Pass them as the insertAfter argument of
// SetWindowPos and to no call that expects a live handle.
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)
#define HWND_MESSAGE ((HWND)-3)
#define HWND_DESKTOP ((HWND)0)
// As the target of a message, reaches the top-level windows of other programs too, so send it
// nothing but system messages or numbers from RegisterWindowMessageA.
#define HWND_BROADCAST ((HWND)0xffff)

#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
// An owner is not a parent: it belongs to a top-level window, which stays above it and is
// destroyed with it. GW_CHILD instead gives the first child in stacking order.
#define GW_OWNER 4
#define GW_CHILD 5
#define GW_ENABLEDPOPUP 6

#define GA_PARENT 1
// Climbs the chain of parents and stops at the top-level window. GA_ROOTOWNER goes on through
// owners as well, so a dialog leads to the main window it belongs to.
#define GA_ROOT 2
#define GA_ROOTOWNER 3

#define CWP_ALL 0x0000
#define CWP_SKIPINVISIBLE 0x0001
#define CWP_SKIPDISABLED 0x0002
#define CWP_SKIPTRANSPARENT 0x0004

// ---------------------------------------------------------------- window and class longs

#define GWL_WNDPROC (-4)
// Predefined values have negative indices because zero and above are byte offsets into the extra
// memory requested with cbWndExtra.
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWL_ID (-12)
// The GWLP_ names are the same numbers as the GWL_ ones; the width comes from the function. A
// pointer or handle must go through the LongPtr calls, as the LONG variants carry 32 bits.
#define GWLP_WNDPROC GWL_WNDPROC
#define GWLP_HINSTANCE GWL_HINSTANCE
#define GWLP_HWNDPARENT GWL_HWNDPARENT
#define GWLP_USERDATA GWL_USERDATA
#define GWLP_ID GWL_ID

// Dialog window longs: each offset is its own pointer-sized slot.
#define DWL_MSGRESULT 0
#define DWL_DLGPROC 4
#define DWL_USER 8
// Use the names and do not compute the offsets: DWLP_MSGRESULT plus the 8 bytes of an LRESULT
// gives 8, which is DWLP_USER here and not DWLP_DLGPROC.
#define DWLP_MSGRESULT DWL_MSGRESULT
#define DWLP_DLGPROC DWL_DLGPROC
#define DWLP_USER DWL_USER
#define DLGWINDOWEXTRA 30

#define GCL_MENUNAME (-8)
#define GCL_HBRBACKGROUND (-10)
#define GCL_HCURSOR (-12)
#define GCL_HICON (-14)
#define GCL_HMODULE (-16)
// Read from the class and thus shared by its windows; changing this one affects windows created
// later, not the existing ones.
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCL_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCW_ATOM (-32)
#define GCL_HICONSM (-34)
#define GCLP_MENUNAME GCL_MENUNAME
#define GCLP_HBRBACKGROUND GCL_HBRBACKGROUND
#define GCLP_HCURSOR GCL_HCURSOR
#define GCLP_HICON GCL_HICON
#define GCLP_HMODULE GCL_HMODULE
#define GCLP_WNDPROC GCL_WNDPROC
#define GCLP_HICONSM GCL_HICONSM

// ---------------------------------------------------------------- message loop

#define PM_NOREMOVE 0x0000
// WM_PAINT is an exception to removal: it stays pending until its update region is gone, so a loop
// that peeks and discards without painting does not end.
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
#define QS_ALLPOSTMESSAGE 0x0100
// The groups build on one another: QS_INPUT is 0x07, QS_ALLEVENTS is 0xBF, and QS_ALLINPUT adds
// QS_SENDMESSAGE to reach 0xFF. QS_ALLPOSTMESSAGE, 0x0100, is in none of them.
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_ALLEVENTS | QS_SENDMESSAGE)

#define SMTO_NORMAL 0x0000
// Keeps the calling thread from handling incoming sent messages while it waits. Without it the
// caller can be re-entered before SendMessageTimeoutA returns.
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002

#define ISMEX_NOSEND 0x00000000
// Two bits have to be read together: the sender is still blocked when ISMEX_SEND is set and
// ISMEX_REPLIED is not.
#define ISMEX_SEND 0x00000001
#define ISMEX_NOTIFY 0x00000002
#define ISMEX_CALLBACK 0x00000004
#define ISMEX_REPLIED 0x00000008

// ---------------------------------------------------------------- painting

#define RDW_INVALIDATE 0x0001
// The flags come in opposing pairs, such as RDW_INVALIDATE and RDW_VALIDATE. RDW_ERASE takes
// effect only with RDW_INVALIDATE, and nothing is painted before the call returns unless
// RDW_UPDATENOW or RDW_ERASENOW is given.
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800

// Flags for ScrollWindowEx, unrelated to the ShowWindow commands of equal value. SW_ERASE needs
// SW_INVALIDATE beside it.
#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATE 0x0002
#define SW_ERASE 0x0004

// Region answers of the update and scroll calls
#ifndef ERROR
#define ERROR 0
#endif
// An empty region is a successful answer and differs from ERROR, which is 0, so a plain truth test
// tells failure from success but not empty from filled.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3

// Filled by BeginPaint and handed back unchanged to EndPaint, so keep it for the whole of the
// painting and do not share it between nested paints.
typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    // The part that needs drawing, in client coordinates. Drawing outside it is clipped away, so
    // it can be used to skip work.
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

// ---------------------------------------------------------------- scroll bars

#define SB_HORZ 0
// Names one of the window's own bars. SB_CTL instead means that hwnd is itself a scroll bar
// control, so mixing them up addresses a different bar.
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3

#define SB_LINEUP 0
// Horizontal and vertical names share the values: 0 is a step up or left, 1 a step down or right.
// The message, WM_HSCROLL or WM_VSCROLL, tells the direction.
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
// Combines to 0x17. SIF_DISABLENOSCROLL is left out because it is an instruction for setting and
// not a value to fetch.
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

#define ESB_ENABLE_BOTH 0x0000
#define ESB_DISABLE_BOTH 0x0003
#define ESB_DISABLE_LEFT 0x0001
#define ESB_DISABLE_RIGHT 0x0002
#define ESB_DISABLE_UP 0x0001
#define ESB_DISABLE_DOWN 0x0002

typedef struct tagSCROLLINFO {
    // Set to sizeof(SCROLLINFO) before each call; together with fMask it tells the call which
    // fields exist and which to read or fill.
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    // The page shortens the reachable range: with nMin 0, nMax 99 and nPage 10 the last position
    // is 99 - 10 + 1 = 90. A page that covers the whole range hides the bar or disables it.
    UINT nPage;
    int nPos;
    // The thumb position during a drag in full 32 bits, unlike the 16 bits carried by the scroll
    // message. It is read-only: setting ignores it.
    int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO *LPCSCROLLINFO;

// ---------------------------------------------------------------- records

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    // Bytes reserved for each window and set to zero, reached with indices from 0. One stored
    // pointer takes 8 bytes in this build, so 4 would be too few.
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    // Takes a brush, or a system colour index plus one cast to HBRUSH. The one is added because
    // COLOR_SCROLLBAR is 0 and would otherwise look like no brush; COLOR_WINDOW becomes 6.
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASS, WNDCLASSA, *PWNDCLASS, *LPWNDCLASS;

typedef struct tagWNDCLASSEXA {
    // Must hold sizeof(WNDCLASSEX) before registration. WNDCLASS has no such field, so the two
    // records do not share offsets and a pointer to one cannot stand for the other.
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEX, WNDCLASSEXA, *PWNDCLASSEX, *LPWNDCLASSEX;

typedef struct tagCREATESTRUCTA {
    // The last argument of CreateWindowExA, passed through untouched. For an MDI child it points
    // to an MDICREATESTRUCT, whose lParam holds the caller's value.
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    // The geometry is stored backwards, cy, cx, y, x, against the x, y, width, height order of
    // CreateWindowExA, so assign by name and not by position.
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCT, CREATESTRUCTA, *LPCREATESTRUCT;

// Shared by WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED. Look at flags first: with SWP_NOMOVE or
// SWP_NOSIZE set, the matching coordinates carry no new value.
typedef struct tagWINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
} WINDOWPOS, *LPWINDOWPOS, *PWINDOWPOS;

typedef struct tagNCCALCSIZE_PARAMS {
    // On entry: the proposed window rectangle, the old window rectangle and the old client
    // rectangle. On return the first must be the new client area, so a handler shrinks it by the
    // frame it wants.
    RECT rgrc[3];
    PWINDOWPOS lppos;
} NCCALCSIZE_PARAMS, *LPNCCALCSIZE_PARAMS;

typedef struct tagMINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    // Limits for dragging, measured over the whole window with its frame. The record arrives
    // already filled with defaults, so a handler changes just the fields it cares about.
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
} MINMAXINFO, *PMINMAXINFO, *LPMINMAXINFO;

typedef struct tagSTYLESTRUCT {
    // In WM_STYLECHANGING the handler may alter styleNew to veto part of a change; in
    // WM_STYLECHANGED both fields are a report. wParam tells whether normal or extended styles are
    // meant.
    DWORD styleOld;
    DWORD styleNew;
} STYLESTRUCT, *LPSTYLESTRUCT;

typedef struct tagWINDOWPLACEMENT {
    // The caller sets this to sizeof(WINDOWPLACEMENT) before GetWindowPlacement.
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    // The restored position, valid even while the window is minimized or maximized. It is in
    // workspace coordinates, which differ from screen ones when a taskbar lies at the top or left.
    RECT rcNormalPosition;
} WINDOWPLACEMENT, *PWINDOWPLACEMENT, *LPWINDOWPLACEMENT;

// ---------------------------------------------------------------- hooks

#define WH_MSGFILTER (-1)
#define WH_JOURNALRECORD 0
#define WH_JOURNALPLAYBACK 1
#define WH_KEYBOARD 2
#define WH_GETMESSAGE 3
#define WH_CALLWNDPROC 4
#define WH_CBT 5
#define WH_SYSMSGFILTER 6
#define WH_MOUSE 7
#define WH_DEBUG 9
#define WH_SHELL 10
#define WH_FOREGROUNDIDLE 11

// A hook procedure receives this kind of code first. When the code is negative it must do no work
// of its own and return the result of CallNextHookEx.
#define HC_ACTION 0
#define HC_GETNEXT 1
#define HC_SKIP 2
#define HC_NOREMOVE 3
#define HC_NOREM HC_NOREMOVE
#define HC_SYSMODALON 4
#define HC_SYSMODALOFF 5

#define MSGF_DIALOGBOX 0
#define MSGF_MESSAGEBOX 1
#define MSGF_MENU 2
#define MSGF_MOVE 3
#define MSGF_SIZE 4
#define MSGF_SCROLLBAR 5
#define MSGF_NEXTWINDOW 6
#define MSGF_USER 4096

// Pointed to by lParam in a WH_MOUSE hook. pt is in screen coordinates, so convert it with
// ScreenToClient before comparing it with client positions.
typedef struct tagMOUSEHOOKSTRUCT {
    POINT pt;
    HWND hwnd;
    UINT wHitTestCode;
    ULONG_PTR dwExtraInfo;
} MOUSEHOOKSTRUCT, *LPMOUSEHOOKSTRUCT, *PMOUSEHOOKSTRUCT;

// ---------------------------------------------------------------- keys

#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
// The Alt key, not the key that opens a context menu, which is VK_APPS. Alt combinations arrive as
// WM_SYSKEYDOWN and not WM_KEYDOWN.
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
// The pad digits are consecutive, so the digit is the code less 0x60. The main-row digits and the
// letters have no names here because their codes equal the characters '0' to '9' and 'A' to 'Z'.
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
// Function keys are consecutive too: Fn is VK_F1 + n - 1, so F10 is 0x70 + 9 = 0x79.
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_F13 0x7C
#define VK_F14 0x7D
#define VK_F15 0x7E
#define VK_F16 0x7F
#define VK_F17 0x80
#define VK_F18 0x81
#define VK_F19 0x82
#define VK_F20 0x83
#define VK_F21 0x84
#define VK_F22 0x85
#define VK_F23 0x86
#define VK_F24 0x87
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
// Key messages carry the neutral VK_SHIFT, VK_CONTROL and VK_MENU. The left and right codes serve
// as arguments of GetKeyState and GetAsyncKeyState.
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
// The character on an OEM key depends on the keyboard layout. For text use WM_CHAR, and keep these
// codes for shortcuts tied to a key.
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE

// MapVirtualKey
#define MAPVK_VK_TO_VSC 0
#define MAPVK_VSC_TO_VK 1
#define MAPVK_VK_TO_CHAR 2

// ---------------------------------------------------------------- metrics, colours, cursors

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CYKANJIWINDOW 18
#define SM_MOUSEPRESENT 19
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_DEBUG 22
#define SM_SWAPBUTTON 23
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXICONSPACING 38
#define SM_CYICONSPACING 39
#define SM_MENUDROPALIGNMENT 40
#define SM_CMOUSEBUTTONS 43
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CYSMCAPTION 51
#define SM_CXMINIMIZED 57
#define SM_CYMINIMIZED 58
#define SM_CXMAXTRACK 59
#define SM_CYMAXTRACK 60
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
// The older FRAME names and the newer FIXEDFRAME and SIZEFRAME names are the same indices: 7 and 8
// for frames that cannot be dragged, 32 and 33 for those that can.
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_CMETRICS 76

#define COLOR_SCROLLBAR 0
// The index goes to GetSysColor as it is, but needs one added when it stands for a class
// background brush.
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT

// A predefined cursor is loaded with a null module handle. The name is a number in pointer form
// and must not be printed or compared as a string.
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZE MAKEINTRESOURCE(32640)
#define IDC_ICON MAKEINTRESOURCE(32641)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
#define IDC_HELP MAKEINTRESOURCE(32651)

// The same number as IDC_ARROW. They do not clash because LoadIcon and LoadCursorA look up
// different kinds of resource.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WINLOGO MAKEINTRESOURCE(32517)

// ---------------------------------------------------------------- classes and windows

ATOM WINAPI RegisterClassA(const WNDCLASS *wc);
ATOM WINAPI RegisterClassExA(const WNDCLASSEX *wc);
BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE hInstance);
BOOL WINAPI GetClassInfoA(HINSTANCE hInstance, LPCSTR className, LPWNDCLASS wc);
BOOL WINAPI GetClassInfoExA(HINSTANCE hInstance, LPCSTR className, LPWNDCLASSEX wc);
int WINAPI GetClassNameA(HWND hwnd, LPSTR name, int maxCount);
// Returns 32 bits. For a window procedure, brush, icon or module use GetClassLongPtrA, since the
// upper half would be lost here.
DWORD WINAPI GetClassLongA(HWND hwnd, int index);
DWORD WINAPI SetClassLongA(HWND hwnd, int index, LONG value);
ULONG_PTR WINAPI GetClassLongPtrA(HWND hwnd, int index);
ULONG_PTR WINAPI SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value);
WORD WINAPI GetClassWord(HWND hwnd, int index);

// WM_NCCREATE and WM_CREATE run inside this call, so the window procedure must be ready before it
// starts. A refusal by either gives a null result.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE hInstance, LPVOID param);
#define CreateWindowA(cls, name, style, x, y, w, h, parent, menu, inst, param) \
    CreateWindowExA(0, cls, name, style, x, y, w, h, parent, menu, inst, param)
// Works for windows of the calling thread, and takes children and owned windows along. Handles to
// them that are kept elsewhere become stale.
BOOL WINAPI DestroyWindow(HWND hwnd);
BOOL WINAPI IsWindow(HWND hwnd);
BOOL WINAPI IsChild(HWND parent, HWND hwnd);
// For a top-level window this yields the owner and not a parent. Where the difference matters, use
// GetAncestor with GA_PARENT or GetWindow with GW_OWNER.
HWND WINAPI GetParent(HWND hwnd);
HWND WINAPI SetParent(HWND child, HWND newParent);
HWND WINAPI GetAncestor(HWND hwnd, UINT flags);
HWND WINAPI GetWindow(HWND hwnd, UINT cmd);
HWND WINAPI GetTopWindow(HWND hwnd);
#define GetNextWindow(hwnd, cmd) GetWindow(hwnd, cmd)
HWND WINAPI GetDesktopWindow(void);
HWND WINAPI GetLastActivePopup(HWND hwnd);
BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM lParam);
// Descends to grandchildren as well as direct children, so a callback that expects one level must
// check GetParent.
BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
BOOL WINAPI EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam);
HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName);
HWND WINAPI FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName);
int WINAPI GetDlgCtrlID(HWND hwnd);
HWND WINAPI GetDlgItem(HWND dialog, int id);
DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);

int WINAPI GetWindowTextA(HWND hwnd, LPSTR text, int maxCount);
int WINAPI GetWindowTextLengthA(HWND hwnd);
BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text);

LONG WINAPI GetWindowLongA(HWND hwnd, int index);
LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value);
LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index);
// Returns the previous value, which may properly be zero, so zero alone does not prove failure.
// When a window procedure is replaced, keep this result: the new one needs it for CallWindowProcA.
LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
WORD WINAPI GetWindowWord(HWND hwnd, int index);
WORD WINAPI SetWindowWord(HWND hwnd, int index, WORD value);

// Attaches data under a name without taking ownership. Remove it with RemovePropA before the
// window is gone, and free the data separately.
BOOL WINAPI SetPropA(HWND hwnd, LPCSTR name, HANDLE data);
HANDLE WINAPI GetPropA(HWND hwnd, LPCSTR name);
HANDLE WINAPI RemovePropA(HWND hwnd, LPCSTR name);

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Call a replaced procedure through this function and not through the pointer directly, since the
// stored value need not be a plain function address.
LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------- geometry and state

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL WINAPI BringWindowToTop(HWND hwnd);
// The result tells whether the window was visible before and says nothing about success.
BOOL WINAPI ShowWindow(HWND hwnd, int cmdShow);
BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect);
// Left and top are zero, so right and bottom are the width and height. GetWindowRect gives screen
// coordinates and includes the frame.
BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect);
BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
// Goes from a wanted client rectangle to the window rectangle, in place: left and top can turn
// negative, so create with right - left and bottom - top. Scroll bars are not counted.
BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT pt);
BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT pt);
// Converts in one step between two windows, with a null window standing for the screen. A RECT can
// be passed as two points with a count of 2.
int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
HWND WINAPI WindowFromPoint(POINT pt);
HWND WINAPI ChildWindowFromPoint(HWND parent, POINT pt);
HWND WINAPI ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags);
BOOL WINAPI IsIconic(HWND hwnd);
BOOL WINAPI IsZoomed(HWND hwnd);
BOOL WINAPI IsWindowVisible(HWND hwnd);
// Returns nonzero if the window was disabled before, not whether the call worked. Enable the owner
// of a modal window before destroying that window, or activation goes elsewhere.
BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable);
BOOL WINAPI IsWindowEnabled(HWND hwnd);
BOOL WINAPI OpenIcon(HWND hwnd);
// Minimizes the window and does not destroy it; DestroyWindow or WM_CLOSE does that. OpenIcon is
// the opposite step.
BOOL WINAPI CloseWindow(HWND hwnd);
BOOL WINAPI GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT *placement);

// ---------------------------------------------------------------- messages

BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
// Does not wait: zero means that no message matched. GetMessageA does wait, and returns zero for
// WM_QUIT and -1 for an error, so a loop that tests for nonzero alone runs on after a failure.
BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
BOOL WINAPI WaitMessage(void);
DWORD WINAPI GetQueueStatus(UINT flags);
BOOL WINAPI GetInputState(void);
// Call it after the accelerator and dialog checks and before DispatchMessageA. It leaves the
// message as it is and posts the character separately.
BOOL WINAPI TranslateMessage(const MSG *msg);
LRESULT WINAPI DispatchMessageA(const MSG *msg);
// Returns before the message is handled, so lParam must not point to the caller's stack.
// SendMessageA returns after handling and may pass such pointers.
BOOL WINAPI PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// Sets a quit request and returns at once. Messages already waiting are still delivered, and
// exitCode arrives as wParam of WM_QUIT.
void WINAPI PostQuitMessage(int exitCode);
LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                                   PDWORD_PTR result);
BOOL WINAPI SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL WINAPI InSendMessage(void);
DWORD WINAPI InSendMessageEx(LPVOID reserved);
BOOL WINAPI ReplyMessage(LRESULT result);
DWORD WINAPI GetMessagePos(void);
LONG WINAPI GetMessageTime(void);
LPARAM WINAPI GetMessageExtraInfo(void);
// Gives the same number, from 0xC000 to 0xFFFF, for the same name during a session. It is known at
// run time alone, so compare it with if and not with a case label.
UINT WINAPI RegisterWindowMessageA(LPCSTR name);
BOOL WINAPI CallMsgFilterA(LPMSG msg, int code);


// ---------------------------------------------------------------- painting

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps);
// Each BeginPaint needs one EndPaint with the same record, even if nothing was drawn. Neither
// belongs outside a WM_PAINT handler.
BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT *ps);
// A null rect marks the whole client area. Nothing is drawn yet: areas add up until WM_PAINT, or
// until UpdateWindow sends it at once.
BOOL WINAPI InvalidateRect(HWND hwnd, const RECT *rect, BOOL erase);
BOOL WINAPI ValidateRect(HWND hwnd, const RECT *rect);
BOOL WINAPI InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase);
BOOL WINAPI ValidateRgn(HWND hwnd, HRGN rgn);
BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
BOOL WINAPI RedrawWindow(HWND hwnd, const RECT *rect, HRGN rgn, UINT flags);
BOOL WINAPI UpdateWindow(HWND hwnd);
HDC WINAPI GetDC(HWND hwnd);
HDC WINAPI GetWindowDC(HWND hwnd);
// Pairs with GetDC and GetWindowDC, on the same thread. A context from BeginPaint is given back by
// EndPaint instead.
int WINAPI ReleaseDC(HWND hwnd, HDC hdc);
int WINAPI ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT *scroll, const RECT *clip, HRGN update,
                          LPRECT updateRect, UINT flags);
BOOL WINAPI ScrollWindow(HWND hwnd, int dx, int dy, const RECT *scroll, const RECT *clip);
BOOL WINAPI GdiFlush(void);
BOOL WINAPI LockWindowUpdate(HWND hwnd);

// ---------------------------------------------------------------- scroll bars

int WINAPI SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int WINAPI GetScrollPos(HWND hwnd, int bar);
BOOL WINAPI SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL WINAPI GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos);
// Returns the position after limiting it to the range, which can differ from the one requested.
// Store this result and not nPos.
int WINAPI SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL WINAPI GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
BOOL WINAPI ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL WINAPI EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

// ---------------------------------------------------------------- input

HWND WINAPI SetCapture(HWND hwnd);
// Sends WM_CAPTURECHANGED to the window that loses the mouse, so state that its handler needs must
// still be valid when this is called.
BOOL WINAPI ReleaseCapture(void);
HWND WINAPI GetCapture(void);
HWND WINAPI SetFocus(HWND hwnd);
HWND WINAPI GetFocus(void);
HWND WINAPI SetActiveWindow(HWND hwnd);
HWND WINAPI GetActiveWindow(void);
BOOL WINAPI SetForegroundWindow(HWND hwnd);
HWND WINAPI GetForegroundWindow(void);
// A negative result means the key is down, and the lowest bit is the toggle state of keys like
// Caps Lock. The state matches the message being handled, while GetAsyncKeyState reads the present
// moment.
SHORT WINAPI GetKeyState(int virtKey);
SHORT WINAPI GetAsyncKeyState(int virtKey);
BOOL WINAPI GetKeyboardState(PBYTE keyState);
BOOL WINAPI SetKeyboardState(PBYTE keyState);
UINT WINAPI MapVirtualKeyA(UINT code, UINT mapType);
int WINAPI ToAscii(UINT virtKey, UINT scanCode, const BYTE *keyState, LPWORD chars, UINT flags);
BOOL WINAPI GetCursorPos(LPPOINT pt);
BOOL WINAPI SetCursorPos(int x, int y);
HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR name);
HCURSOR WINAPI SetCursor(HCURSOR cursor);
HCURSOR WINAPI GetCursor(void);
// Changes a counter and not a switch: the cursor shows while the count is zero or more, so calls
// to hide and show have to balance.
int WINAPI ShowCursor(BOOL show);
BOOL WINAPI DestroyCursor(HCURSOR cursor);
BOOL WINAPI ClipCursor(const RECT *rect);
UINT WINAPI GetDoubleClickTime(void);
BOOL WINAPI SetDoubleClickTime(UINT ms);
BOOL WINAPI DragDetect(HWND hwnd, POINT pt);

// ---------------------------------------------------------------- timers and hooks

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id);
HHOOK WINAPI SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE hMod, DWORD threadId);
BOOL WINAPI UnhookWindowsHookEx(HHOOK hook);
// Passes the event to the rest of the chain. A hook that leaves this out hides the event from
// hooks installed earlier.
LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------- system metrics and colours

int WINAPI GetSystemMetrics(int index);
DWORD WINAPI GetSysColor(int index);
// The brush belongs to the system and must not be deleted by the caller, unlike one made for the
// colour returned by GetSysColor.
HBRUSH WINAPI GetSysColorBrush(int index);
BOOL WINAPI SetSysColors(int count, const INT *indices, const COLORREF *colors);

// ---------------------------------------------------------------- rectangles

BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL WINAPI SetRectEmpty(LPRECT rect);
BOOL WINAPI CopyRect(LPRECT dst, const RECT *src);
BOOL WINAPI IsRectEmpty(const RECT *rect);
BOOL WINAPI EqualRect(const RECT *a, const RECT *b);
// Returns zero and empties dst when the two share no area. Touching edges do not count, because
// right and bottom are exclusive.
BOOL WINAPI IntersectRect(LPRECT dst, const RECT *a, const RECT *b);
BOOL WINAPI UnionRect(LPRECT dst, const RECT *a, const RECT *b);
BOOL WINAPI SubtractRect(LPRECT dst, const RECT *a, const RECT *b);
BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy);
BOOL WINAPI InflateRect(LPRECT rect, int dx, int dy);
// The left and top edges are inside, right and bottom are not: for a rectangle from 0 to 10, x = 9
// hits and x = 10 misses. A rectangle with right below left contains no point.
BOOL WINAPI PtInRect(const RECT *rect, POINT pt);

// ---------------------------------------------------------------- ANSI names

#define RegisterClass RegisterClassA
// These are plain text replacements, so a class method with the same name, such as GetMessage, is
// renamed too. Include this header wherever such a method is declared or called, or the names stop
// matching.
#define RegisterClassEx RegisterClassExA
#define UnregisterClass UnregisterClassA
#define GetClassInfo GetClassInfoA
#define GetClassInfoEx GetClassInfoExA
#define GetClassName GetClassNameA
#define GetClassLong GetClassLongA
#define SetClassLong SetClassLongA
#define GetClassLongPtr GetClassLongPtrA
#define SetClassLongPtr SetClassLongPtrA
#define CreateWindowEx CreateWindowExA
#define CreateWindow CreateWindowA
#define FindWindow FindWindowA
#define FindWindowEx FindWindowExA
#define GetWindowText GetWindowTextA
#define GetWindowTextLength GetWindowTextLengthA
#define SetWindowText SetWindowTextA
#define GetWindowLong GetWindowLongA
#define SetWindowLong SetWindowLongA
#define GetWindowLongPtr GetWindowLongPtrA
#define SetWindowLongPtr SetWindowLongPtrA
#define SetProp SetPropA
#define GetProp GetPropA
#define RemoveProp RemovePropA
#define DefWindowProc DefWindowProcA
#define CallWindowProc CallWindowProcA
#define GetMessage GetMessageA
#define PeekMessage PeekMessageA
#define DispatchMessage DispatchMessageA
#define PostMessage PostMessageA
#define PostThreadMessage PostThreadMessageA
#define SendMessage SendMessageA
#define SendMessageTimeout SendMessageTimeoutA
#define SendNotifyMessage SendNotifyMessageA
#define RegisterWindowMessage RegisterWindowMessageA
#define CallMsgFilter CallMsgFilterA
#define MapVirtualKey MapVirtualKeyA
#define LoadCursor LoadCursorA
#define SetWindowsHookEx SetWindowsHookExA

// ---------------------------------------------------------------------------
// Menus, resources, dialogs, controls
// ---------------------------------------------------------------------------

// Resource types.
#define RT_CURSOR MAKEINTRESOURCE(1)
// Types are small numbers in pointer form, so a lookup has to check IS_INTRESOURCE before treating
// either a type or a name as text.
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_MESSAGETABLE MAKEINTRESOURCE(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)

// Resources are the program's, whatever module handle is passed; the
// data stays valid for the life of the process.
HRSRC WINAPI FindResource(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
// The usual chain is FindResource, LoadResource, LockResource, with SizeofResource for the length.
// The data is not a string and carries no end mark of its own.
HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID WINAPI LockResource(HGLOBAL hResData);
BOOL WINAPI FreeResource(HGLOBAL hResData);
DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
int WINAPI LoadString(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
#define LoadStringA LoadString
#define FindResourceA FindResource

// Menus.
#define MF_INSERT 0x00000000L
#define MF_CHANGE 0x00000080L
#define MF_APPEND 0x00000100L
#define MF_DELETE 0x00000200L
#define MF_REMOVE 0x00001000L
#define MF_BYCOMMAND 0x00000000L
// Without this bit the item argument is a command identifier, since MF_BYCOMMAND is zero.
// Positions count from 0 and shift when an item is inserted or removed before them.
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_USECHECKBITMAPS 0x00000200L
#define MF_STRING 0x00000000L
#define MF_BITMAP 0x00000004L
// Several values serve twice, depending on the call: 0x0100 is also MF_APPEND, 0x0080 is
// MF_CHANGE, MF_HILITE and MF_END, and 0x1000 is MF_REMOVE and MF_DEFAULT. Do not mix the two uses
// in one argument.
#define MF_OWNERDRAW 0x00000100L
#define MF_POPUP 0x00000010L
#define MF_MENUBARBREAK 0x00000020L
#define MF_MENUBREAK 0x00000040L
#define MF_UNHILITE 0x00000000L
#define MF_HILITE 0x00000080L
#define MF_DEFAULT 0x00001000L
#define MF_SYSMENU 0x00002000L
#define MF_HELP 0x00004000L
#define MF_RIGHTJUSTIFY 0x00004000L
#define MF_MOUSESELECT 0x00008000L
#define MF_END 0x00000080L
#define MFT_STRING MF_STRING
#define MFT_BITMAP MF_BITMAP
#define MFT_MENUBARBREAK MF_MENUBARBREAK
#define MFT_MENUBREAK MF_MENUBREAK
#define MFT_OWNERDRAW MF_OWNERDRAW
#define MFT_RADIOCHECK 0x00000200L
#define MFT_SEPARATOR MF_SEPARATOR
#define MFT_RIGHTJUSTIFY MF_RIGHTJUSTIFY
// Covers both MF_GRAYED and MF_DISABLED, 1 | 2. Compare all of the bits when testing for it, as an
// item disabled without being grayed has just the second.
#define MFS_GRAYED 0x00000003L
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_HILITE MF_HILITE
#define MFS_ENABLED MF_ENABLED
#define MFS_UNCHECKED MF_UNCHECKED
#define MFS_DEFAULT MF_DEFAULT

#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_NONOTIFY 0x0080L
// Makes TrackPopupMenu return the chosen identifier in its BOOL result, with zero for no choice,
// so items shown this way need nonzero identifiers.
#define TPM_RETURNCMD 0x0100L

HMENU WINAPI CreateMenu(void);
HMENU WINAPI CreatePopupMenu(void);
BOOL WINAPI DestroyMenu(HMENU hMenu);
BOOL WINAPI IsMenu(HMENU hMenu);
HMENU WINAPI LoadMenu(HINSTANCE hInstance, LPCSTR lpMenuName);
HMENU WINAPI LoadMenuIndirect(const void *lpMenuTemplate);
// With MF_POPUP, uIDNewItem is the handle of the submenu, which is why it is pointer-sized. From
// then on the submenu is destroyed together with its parent.
BOOL WINAPI AppendMenu(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
BOOL WINAPI InsertMenu(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
BOOL WINAPI ModifyMenu(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
BOOL WINAPI DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
// Takes the item out but leaves its submenu alive for reuse, to be attached again or destroyed by
// the caller. DeleteMenu destroys the submenu as well.
BOOL WINAPI RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
int WINAPI GetMenuItemCount(HMENU hMenu);
// Gives (UINT)-1 for an item that opens a submenu and for a bad position, so test for that before
// using the result as a command.
UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos);
HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos);
UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
int WINAPI GetMenuString(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags);
UINT WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
BOOL WINAPI CheckMenuRadioItem(HMENU hMenu, UINT first, UINT last, UINT check, UINT flags);
BOOL WINAPI HiliteMenuItem(HWND hwnd, HMENU hMenu, UINT uIDHiliteItem, UINT uHilite);
#define LoadMenuA LoadMenu
#define LoadMenuIndirectA LoadMenuIndirect
#define AppendMenuA AppendMenu
#define InsertMenuA InsertMenu
#define ModifyMenuA ModifyMenu
#define GetMenuStringA GetMenuString

// Accelerators.
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

// fVirt decides how key is read: with FVIRTKEY it is a virtual-key code, otherwise a character
// code. Alignment puts one unused byte after fVirt, so the record takes 6 bytes.
typedef struct tagACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
} ACCEL, *LPACCEL;

HACCEL WINAPI LoadAccelerators(HINSTANCE hInstance, LPCSTR lpTableName);
HACCEL WINAPI CreateAcceleratorTable(LPACCEL paccel, int cAccel);
BOOL WINAPI DestroyAcceleratorTable(HACCEL hAccel);
int WINAPI CopyAcceleratorTable(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries);
#define LoadAcceleratorsA LoadAccelerators
#define CreateAcceleratorTableA CreateAcceleratorTable
#define CopyAcceleratorTableA CopyAcceleratorTable

// Belongs in the message loop before TranslateMessage. Nonzero means the key has already been
// turned into a command, and dispatching it as well would handle it twice.
BOOL WINAPI TranslateAccelerator(HWND hwnd, HACCEL hAccTable, LPMSG lpMsg);
#define TranslateAcceleratorA TranslateAccelerator

// Menus of windows: the bar, pop-ups and the system menu.
HMENU WINAPI GetMenu(HWND hwnd);
// Does not destroy the menu it replaces, so the caller has to keep that handle or free it. The
// menu that is attached when the window is destroyed goes with it.
BOOL WINAPI SetMenu(HWND hwnd, HMENU hMenu);
BOOL WINAPI DrawMenuBar(HWND hwnd);
HMENU WINAPI GetSystemMenu(HWND hwnd, BOOL bRevert);
// Coordinates are in screen units. Make the owner window the foreground window first, or a click
// elsewhere may fail to close the menu.
BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hwnd, const RECT *prcRect);
BOOL WINAPI EndMenu(void);
BOOL WINAPI GetMenuItemRect(HWND hWnd, HMENU hMenu, UINT uItem, LPRECT lprcItem);

// Bitmap items the MDI frame puts into its menu bar for a maximised child.
#define HBMMENU_SYSTEM ((HBITMAP)1)
// Small numbers in handle form and not real bitmaps, so they must not be selected into a device
// context or deleted.
#define HBMMENU_MBAR_RESTORE ((HBITMAP)2)
#define HBMMENU_MBAR_MINIMIZE ((HBITMAP)3)
#define HBMMENU_MBAR_CLOSE ((HBITMAP)5)

// Icons.
HICON WINAPI LoadIcon(HINSTANCE hInstance, LPCSTR lpIconName);
BOOL WINAPI DrawIcon(HDC hdc, int x, int y, HICON hIcon);
BOOL WINAPI DestroyIcon(HICON hIcon);
#define LoadIconA LoadIcon

// Dialogs.
#define IDOK 1
// Also what a dialog receives for the Escape key, whether or not it has a button with this
// identifier.
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9

#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_3DLOOK 0x04L
#define DS_FIXEDSYS 0x08L
#define DS_NOFAILCREATE 0x10L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_CONTROL 0x400L
#define DS_CENTER 0x800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L

#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DM_REPOSITION (WM_USER + 2)
// Stands in the high word of the DM_GETDEFID answer to show that the low word is a real
// identifier; a default button 1 gives MAKELONG(1, 0x534B). A zero answer means none.
#define DC_HASDEFID 0x534B

#define WC_DIALOG "#32770"

#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
// Has the same value as DLGC_WANTMESSAGE: a control that answers with it gets the key message
// before the dialog uses it for Tab, arrows or Enter.
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

#pragma pack(push, 2)
// Two-byte packing gives the 18 bytes of the resource format; natural alignment would round up to
// 20. Menu, class and title follow directly as variable-length data, so sizeof does not reach the
// first item.
typedef struct {
    DWORD style;
    DWORD dwExtendedStyle;
    // The number of item records that follow. A template built in memory must keep it in step with
    // them, and each item has to start on a 4-byte boundary.
    WORD cdit;
    short x;
    short y;
    short cx;
    short cy;
} DLGTEMPLATE, *LPDLGTEMPLATE;
typedef const DLGTEMPLATE *LPCDLGTEMPLATE;

// Also 18 bytes, with the fields in another order: the identifier comes last here. Positions and
// sizes are in dialog units, which depend on the font, and MapDialogRect turns them into pixels.
typedef struct {
    DWORD style;
    DWORD dwExtendedStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
} DLGITEMTEMPLATE, *LPDLGITEMTEMPLATE;
#pragma pack(pop)

// Returns as soon as the dialog exists, so the caller's loop must offer it messages through
// IsDialogMessage. Close such a dialog with DestroyWindow, not EndDialog.
HWND WINAPI CreateDialogParam(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
HWND WINAPI CreateDialogIndirectParam(HINSTANCE hInstance, LPCDLGTEMPLATE lpTemplate, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Runs its own message loop, with the owner disabled, and returns the value given to EndDialog. A
// failure to create gives -1 or 0, so avoid these as ordinary results.
INT_PTR WINAPI DialogBoxParam(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
INT_PTR WINAPI DialogBoxIndirectParam(HINSTANCE hInstance, LPCDLGTEMPLATE lpTemplate, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
#define CreateDialog(inst, name, parent, proc) CreateDialogParam(inst, name, parent, proc, 0)
#define CreateDialogIndirect(inst, tmpl, parent, proc) CreateDialogIndirectParam(inst, tmpl, parent, proc, 0)
#define DialogBox(inst, name, parent, proc) DialogBoxParam(inst, name, parent, proc, 0)
#define DialogBoxIndirect(inst, tmpl, parent, proc) DialogBoxIndirectParam(inst, tmpl, parent, proc, 0)
#define CreateDialogParamA CreateDialogParam
#define DialogBoxParamA DialogBoxParam
// Records the result and lets the modal loop end after the current handler returns; code after
// this call still runs.
BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
LRESULT WINAPI DefDlgProc(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
#define DefDlgProcA DefDlgProc
// Nonzero means the message was fully processed, including translation and dispatch, and the loop
// must skip both for it.
BOOL WINAPI IsDialogMessage(HWND hDlg, LPMSG lpMsg);
#define IsDialogMessageA IsDialogMessage
HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
UINT WINAPI GetDlgItemText(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
BOOL WINAPI SetDlgItemText(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
// Zero can be a real entry or a failed conversion; lpTranslated tells them apart. With bSigned
// set, cast the UINT result to int to get a negative number back.
UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL *lpTranslated, BOOL bSigned);
BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
LRESULT WINAPI SendDlgItemMessage(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton);
BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
LONG WINAPI GetDialogBaseUnits(void);
BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect);
int WINAPI DlgDirList(HWND hDlg, LPSTR lpPathSpec, int nIDListBox, int nIDStaticPath, UINT uFileType);
BOOL WINAPI DlgDirSelectEx(HWND hDlg, LPSTR lpString, int chCount, int nIDListBox);
#define GetDlgItemTextA GetDlgItemText
#define SetDlgItemTextA SetDlgItemText
#define SendDlgItemMessageA SendDlgItemMessage
#define DlgDirListA DlgDirList
#define DlgDirSelectExA DlgDirSelectEx

// Owner-drawn controls.
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010
#define ODS_DEFAULT 0x0020
#define ODS_COMBOBOXEDIT 0x1000

// Pointed to by lParam of WM_DRAWITEM. Restore the objects that were selected into hDC before
// returning, and draw within rcItem.
typedef struct tagDRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    // For a list this is the item's index. (UINT)-1 stands for an empty list that still needs its
    // focus drawn, so check for it before fetching text.
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
} DRAWITEMSTRUCT, *PDRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;

typedef struct tagMEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    // The handler fills this in, and itemWidth for menus. For controls with one fixed item height
    // the question comes early, before WM_INITDIALOG, so it cannot rely on data prepared there.
    UINT itemHeight;
    ULONG_PTR itemData;
} MEASUREITEMSTRUCT, *PMEASUREITEMSTRUCT, *LPMEASUREITEMSTRUCT;

// Sent for items that leave a list, one at a time, which is the moment to free memory held through
// itemData.
typedef struct tagDELETEITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    HWND hwndItem;
    ULONG_PTR itemData;
} DELETEITEMSTRUCT, *PDELETEITEMSTRUCT, *LPDELETEITEMSTRUCT;

// BUTTON.
#define BS_PUSHBUTTON 0x00000000L
// The kinds are numbers and not bits: BS_AUTOCHECKBOX, 3, contains the bits of 1 and 2. Mask with
// BS_TYPEMASK and compare, as & alone confuses them.
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_USERBUTTON 0x00000008L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_PUSHBOX 0x0000000AL
#define BS_OWNERDRAW 0x0000000BL
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L
#define BS_RIGHTBUTTON BS_LEFTTEXT
#define BS_TEXT 0x00000000L
#define BS_ICON 0x00000040L
#define BS_BITMAP 0x00000080L
#define BS_LEFT 0x00000100L
#define BS_RIGHT 0x00000200L
// Equals BS_LEFT | BS_RIGHT, and BS_VCENTER equals BS_TOP | BS_BOTTOM, so compare the whole
// two-bit field.
#define BS_CENTER 0x00000300L
#define BS_TOP 0x00000400L
#define BS_BOTTOM 0x00000800L
#define BS_VCENTER 0x00000C00L
#define BS_PUSHLIKE 0x00001000L
#define BS_MULTILINE 0x00002000L
#define BS_NOTIFY 0x00004000L
#define BS_FLAT 0x00008000L

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
#define BST_UNCHECKED 0x0000
// BM_GETCHECK answers with one of the first three values. BM_GETSTATE adds the pushed and focus
// bits, so mask with 3 to get the check state from it.
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008

#define BN_CLICKED 0
#define BN_PAINT 1
#define BN_HILITE 2
#define BN_UNHILITE 3
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5
#define BN_DBLCLK BN_DOUBLECLICKED
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

// STATIC.
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_BLACKRECT 0x00000004L
#define SS_GRAYRECT 0x00000005L
#define SS_WHITERECT 0x00000006L
#define SS_BLACKFRAME 0x00000007L
#define SS_GRAYFRAME 0x00000008L
#define SS_WHITEFRAME 0x00000009L
#define SS_USERITEM 0x0000000AL
#define SS_SIMPLE 0x0000000BL
#define SS_LEFTNOWORDWRAP 0x0000000CL
#define SS_OWNERDRAW 0x0000000DL
#define SS_BITMAP 0x0000000EL
#define SS_ENHMETAFILE 0x0000000FL
#define SS_ETCHEDHORZ 0x00000010L
#define SS_ETCHEDVERT 0x00000011L
#define SS_ETCHEDFRAME 0x00000012L
// Kinds run from 0 to 0x12 and need five bits, one more than BS_TYPEMASK covers, so the two masks
// are not interchangeable.
#define SS_TYPEMASK 0x0000001FL
#define SS_NOPREFIX 0x00000080L
#define SS_NOTIFY 0x00000100L
#define SS_CENTERIMAGE 0x00000200L
#define SS_RIGHTJUST 0x00000400L
#define SS_REALSIZEIMAGE 0x00000800L
#define SS_SUNKEN 0x00001000L
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define STN_CLICKED 0
#define STN_DBLCLK 1
#define STN_ENABLE 2
#define STN_DISABLE 3
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2

// EDIT.
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_OEMCONVERT 0x0400L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L

#define EM_GETSEL 0x00B0
// wParam is the start and lParam the end, and the character at the end is not selected. 0 and -1
// select everything; a start of -1 removes the selection.
#define EM_SETSEL 0x00B1
#define EM_GETRECT 0x00B2
#define EM_SETRECT 0x00B3
#define EM_SCROLL 0x00B5
#define EM_LINESCROLL 0x00B6
#define EM_SCROLLCARET 0x00B7
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
// Takes a character index and not a line number, so EM_LINEINDEX comes first. Passing a line
// number measures whichever line holds that character.
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
// The first WORD of the buffer must hold its size before the call, since no argument carries it.
// The copied text gets no terminating zero, so add one at the returned length.
#define EM_GETLINE 0x00C4
#define EM_LIMITTEXT 0x00C5
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_LINEFROMCHAR 0x00C9
#define EM_GETFIRSTVISIBLELINE 0x00CE
#define EM_SETREADONLY 0x00CF
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_EMPTYUNDOBUFFER 0x00CD
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_GETLIMITTEXT 0x00D5

#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
// Follows the redraw, while EN_UPDATE precedes it. SetWindowTextA also triggers it, so a handler
// that sets the text needs a guard against calling itself.
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501
#define EN_HSCROLL 0x0601
#define EN_VSCROLL 0x0602

// LISTBOX.
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_NOREDRAW 0x0004L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_OWNERDRAWFIXED 0x0010L
#define LBS_OWNERDRAWVARIABLE 0x0020L
#define LBS_HASSTRINGS 0x0040L
#define LBS_USETABSTOPS 0x0080L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_MULTICOLUMN 0x0200L
#define LBS_WANTKEYBOARDINPUT 0x0400L
#define LBS_EXTENDEDSEL 0x0800L
#define LBS_DISABLENOSCROLL 0x1000L
#define LBS_NODATA 0x2000L
#define LBS_NOSEL 0x4000L
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)

// Returns the index at which the item landed. With LBS_SORT that depends on the text, so use it
// for LB_SETITEMDATA and do not assume the end. LB_INSERTSTRING ignores the sorting.
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_SELITEMRANGEEX 0x0183
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
// Copies without a size limit, so get the length with LB_GETTEXTLEN and allow one more for the
// terminator. Without strings in an owner-drawn list, the item's data is copied instead.
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_DIR 0x018D
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_GETSELITEMS 0x0191
#define LB_SETTABSTOPS 0x0192
#define LB_GETHORIZONTALEXTENT 0x0193
#define LB_SETHORIZONTALEXTENT 0x0194
#define LB_SETCOLUMNWIDTH 0x0195
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SELITEMRANGE 0x019B
#define LB_SETCARETINDEX 0x019E
#define LB_GETCARETINDEX 0x019F
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_OKAY 0
// Negative, so store results in a signed type. LB_SETCURSEL with -1 clears the selection and also
// answers LB_ERR, although nothing failed.
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)

#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

#define DDL_READWRITE 0x0000
#define DDL_READONLY 0x0001
#define DDL_HIDDEN 0x0002
#define DDL_SYSTEM 0x0004
#define DDL_DIRECTORY 0x0010
#define DDL_ARCHIVE 0x0020
#define DDL_POSTMSGS 0x2000
#define DDL_DRIVES 0x4000
#define DDL_EXCLUSIVE 0x8000

// COMBOBOX.
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
// Equals CBS_SIMPLE | CBS_DROPDOWN, so mask with 3 and compare; a test for CBS_DROPDOWN alone also
// accepts this style.
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_OWNERDRAWFIXED 0x0010L
#define CBS_OWNERDRAWVARIABLE 0x0020L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_OEMCONVERT 0x0080L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
#define CBS_NOINTEGRALHEIGHT 0x0400L
#define CBS_DISABLENOSCROLL 0x0800L
#define CBS_UPPERCASE 0x2000L
#define CBS_LOWERCASE 0x4000L

#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
// The combo box repeats the list messages under other numbers and in a different order: 0x0143
// here, 0x0180 for LB_ADDSTRING. There is no fixed offset between the sets, so map them by name.
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_DIR 0x0145
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDCONTROLRECT 0x0152
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_SETEXTENDEDUI 0x0155
#define CB_GETEXTENDEDUI 0x0156
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)

// -1, where the list box uses -2. A notification arrives as an unsigned 16-bit HIWORD, so cast it
// to short before comparing with a negative code.
#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// SCROLLBAR controls.
#define SBS_HORZ 0x0000L
// Values 0x0002 and 0x0004 each have two names, and this bit selects the meaning: top or bottom
// for a horizontal bar, left or right for a vertical one.
#define SBS_VERT 0x0001L
#define SBS_TOPALIGN 0x0002L
#define SBS_LEFTALIGN 0x0002L
#define SBS_BOTTOMALIGN 0x0004L
#define SBS_RIGHTALIGN 0x0004L
#define SBS_SIZEBOX 0x0008L
#define SBS_SIZEGRIP 0x0010L
// The messages behind SetScrollPos and its relatives when they are called with SB_CTL. The
// control's own window receives them.
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
#define SBM_ENABLE_ARROWS 0x00E4
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA

// MessageBox.
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_HELP 0x00004000L
#define MB_NOFOCUS 0x00008000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_DEFAULT_DESKTOP_ONLY 0x00020000L
#define MB_TOPMOST 0x00040000L
#define MB_RIGHT 0x00080000L
// Each group in uType is a number within its own field: type, icon, default button and mode.
// Extract with the mask before comparing, since MB_ICONEXCLAMATION, 0x30, contains the bits of
// both 0x10 and 0x20.
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define MB_DEFMASK 0x00000F00L
#define MB_MODEMASK 0x00003000L
#define MB_MISCMASK 0x0000C000L

// Runs a message loop until it is answered, so timers and painting go on and the caller can be
// re-entered. Returns an identifier such as IDOK or IDYES, or zero on failure.
int WINAPI MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
#define MessageBoxA MessageBox
BOOL WINAPI MessageBeep(UINT uType);

// MDI.
typedef struct tagCLIENTCREATESTRUCT {
    HMENU hWindowMenu;
    // Children get consecutive identifiers from here, which also serve as menu commands for the
    // window list. Keep the range above other command numbers, or a menu choice activates a child
    // instead.
    UINT idFirstChild;
} CLIENTCREATESTRUCT, *LPCLIENTCREATESTRUCT;

// A child receives a pointer to this in lpCreateParams of its CREATESTRUCT, so the creator's value
// is one step further, in lParam.
typedef struct tagMDICREATESTRUCTA {
    LPCSTR szClass;
    LPCSTR szTitle;
    HANDLE hOwner;
    int x;
    int y;
    int cx;
    int cy;
    DWORD style;
    LPARAM lParam;
} MDICREATESTRUCT, MDICREATESTRUCTA, *LPMDICREATESTRUCT;

#define MDIS_ALLCHILDSTYLES 0x0001
#define MDITILE_VERTICAL 0x0000
#define MDITILE_HORIZONTAL 0x0001
#define MDITILE_SKIPDISABLED 0x0002

// Takes the place of DefWindowProcA in a frame and needs the client window besides. Pass it
// WM_COMMAND even after handling it, since choices from the window list are carried out here.
LRESULT WINAPI DefFrameProc(HWND hWnd, HWND hWndMDIClient, UINT uMsg, WPARAM wParam, LPARAM lParam);
// The counterpart for child windows. WM_SIZE, WM_MOVE, WM_CHILDACTIVATE and WM_GETMINMAXINFO must
// reach it even when handled, or maximizing and the frame's menu go wrong.
LRESULT WINAPI DefMDIChildProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Takes the client window and not the frame. Like TranslateAccelerator it goes before
// TranslateMessage, and nonzero means the message is finished.
BOOL WINAPI TranslateMDISysAccel(HWND hWndClient, LPMSG lpMsg);
HWND WINAPI CreateMDIWindow(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                            HWND hWndParent, HINSTANCE hInstance, LPARAM lParam);
UINT WINAPI ArrangeIconicWindows(HWND hWnd);
#define DefFrameProcA DefFrameProc
#define DefMDIChildProcA DefMDIChildProc
#define CreateMDIWindowA CreateMDIWindow

// ---- The clipboard (platform/user/clipboard.cpp) ----
#define CF_TEXT 1
// The handle type depends on the format: a bitmap here, a palette for CF_PALETTE, and global
// memory for CF_TEXT and CF_DIB. A single way of freeing or reading does not fit all.
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_SYLK 4
#define CF_DIF 5
#define CF_TIFF 6
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_PALETTE 9
#define CF_UNICODETEXT 13
#define CF_HDROP 15
#define CF_PRIVATEFIRST 0x0200
#define CF_GDIOBJFIRST 0x0300

// Can fail while another window has the clipboard open, so check the result, and close it again
// soon on each path that succeeded.
BOOL WINAPI OpenClipboard(HWND hWndNewOwner);
BOOL WINAPI CloseClipboard(void);
// Must come between opening and the first SetClipboardData: it frees the old contents and makes
// the window that opened the clipboard its owner. Opened with a null window, there is no owner
// left to take part in delayed rendering.
BOOL WINAPI EmptyClipboard(void);
// On success the handle belongs to the clipboard and the caller must not free or change it; on
// failure it remains the caller's. A null handle promises the format for later through
// WM_RENDERFORMAT.
HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem);
// The result still belongs to the clipboard: copy what is needed before CloseClipboard, and do not
// free it.
HANDLE WINAPI GetClipboardData(UINT uFormat);
BOOL WINAPI IsClipboardFormatAvailable(UINT format);
// Start with 0 and pass each result to the next call until it returns 0. The clipboard must be
// open throughout.
UINT WINAPI EnumClipboardFormats(UINT format);
int WINAPI CountClipboardFormats(void);
HWND WINAPI GetOpenClipboardWindow(void);
HWND WINAPI GetClipboardOwner(void);
// Returns the same number for the same name, so programs agree on a private format without sharing
// constants. Results lie from 0xC000 up, clear of the CF_ values above.
UINT WINAPI RegisterClipboardFormatA(LPCSTR lpszFormat);
#define RegisterClipboardFormat RegisterClipboardFormatA

#endif
