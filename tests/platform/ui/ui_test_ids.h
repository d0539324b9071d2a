// Ids of the layer's test resources (ui_test.rc), shared with the tests.
#ifndef UI_TEST_IDS_H
#define UI_TEST_IDS_H

// Only the directives of this file reach the resource compiler.
typedef struct UiTestRecord { int unused; } UiTestRecord;

#define IDM_NEW 101
#define IDM_OPEN 102
#define IDM_EXIT 103
#define IDM_UNDO 201
#define IDM_CUT 202
#define IDM_COPY 203
#define IDM_TILE 301
#define IDM_CASCADE 302
#define IDM_ABOUT 401
#define IDM_WINDOW_FIRST 10000

#define IDD_ALL 300
#define IDC_NAME 1001
#define IDC_CENTRE 1002
#define IDC_GROUP 1003
#define IDC_RADIO1 1004
#define IDC_RADIO2 1005
#define IDC_RADIO3 1006
#define IDC_CHECK 1007
#define IDC_AUTOCHECK 1008
#define IDC_LIST 1009
#define IDC_COMBO 1010
#define IDC_SCROLL 1011
#define IDC_ICONCTL 1012
#define IDC_CUSTOM 1013
#define IDC_OWNER 1014
#define IDC_NUMBER 1015
#define IDC_RIGHT 1016

#define IDS_ONE 1
#define IDS_SEVENTEEN 17
#define IDS_TIP (4000 + 1)

#endif
