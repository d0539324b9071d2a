// Control ids of the control library's test dialog.
#ifndef PELLORA_TESTS_ZOVCC_TEST_IDS_H
#define PELLORA_TESTS_ZOVCC_TEST_IDS_H

// Controls of one dialog need distinct numbers, because GetDlgItem and WM_COMMAND tell them apart
// by id alone; a repeated value would make two controls indistinguishable.
#define IDD_CONTROLS 300
#define IDC_CAPTION 2301
#define IDC_PEN 2101
#define IDC_BOX 2120
#define IDC_OVAL 2109
#define IDC_APPLY 2130
#define IDC_REPEAT 2140
#define IDC_SLIDER 2521
#define IDC_SLIDEREDIT 2522
#define IDC_GAMMA 2601
#define IDC_COUNT 2602
#define IDC_COUNTEDIT 2603
#define IDC_PICT32 2701
#define IDC_PICTCMYK 2702
#define IDM_ROLLUP 2950
#define IDM_OPTIONS 2951

#endif
