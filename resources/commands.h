// Command ids: one vocabulary for menus, accelerators, toolbar and toolbox
// buttons and queue lines. A control's id is also the id of its tool-tip
// string and its help context.
#ifndef PELLORA_COMMANDS_H
#define PELLORA_COMMANDS_H

// Tools (2101..)
#define IDM_TOOL_MOVER        2101
#define IDM_TOOL_EYEDROPPER   2102
#define IDM_TOOL_ZOOM         2103
#define IDM_TOOL_OVAL         2106
#define IDM_TOOL_RECT         2108
#define IDM_TOOL_TEXT         2109
#define IDM_APPLY_RAMPS       2111
#define IDM_TOOL_PICK         2120
#define IDM_TOOL_NODES        2121
#define IDM_TOOL_DRAW         2122
#define IDM_APPLY_EDGES       2123
#define IDM_APPLY_BITMAP      2125
#define IDM_TEXT_OPTIONS      2132
#define IDM_GET_FILLRAMP      2145  // the current object's interior ramp into the fill ramp
#define IDM_APPLY_SHADOW      2533
#define IDM_PALETTE_RELOAD    2660  // the tool state's palette file into its palette

// File (6000..)
#define IDM_FILE_NEW          6000
#define IDM_FILE_OPEN         6001
#define IDM_FILE_OPENOBJS     6002
#define IDM_FILE_CLOSE        6003
#define IDM_FILE_SAVE         6005
#define IDM_FILE_SAVEAS       6006
#define IDM_FILE_OPENOBJSNEW  6008
#define IDM_FILE_EXPORTCLIP   6009
#define IDM_FILE_PRINT        6010
#define IDM_FILE_PRINTSETUP   6011
#define IDM_FILE_EXIT         6013
#define IDM_FILE_DRAWMODE     6014
#define IDM_FILE_SAVEOBJS     6016
#define IDM_FILE_SAVEOBJSAS   6017
#define IDM_PREFS_LAST        6020
#define IDM_PREFS_DISPLAY     6022
#define IDM_PREFS_SYSTEM      6023
#define IDM_PREFS_VMM         6024
#define IDM_PREFS_PLUGINS     6025
#define IDM_PREFS_OBJECTS     6027
#define IDM_PREFS_COLOR       6028
#define IDM_PREFS_CALIB       6030
#define IDM_PREFS_WARN        6031
#define IDM_PREFS_CMYK        6032
#define IDM_FILE_IMPORTAI     6045
#define IDM_FILE_SAVESELOBJS  6046
#define IDM_FILE_MERGEOBJS    6048
#define IDM_FILE_NEWOBJS      6049
#define IDM_FILE_ALPHASAVE    6050
#define IDM_FILE_ALPHALOAD    6051
#define IDM_FILE_CLIPLOAD     6060
#define IDM_FILE_CLIPSAVE     6061
#define IDM_FILE_CLIPCLEAR    6062
#define IDM_FILE_CLIPCOPYSYS  6063
#define IDM_FILE_CLIPSYSCOPY  6064
#define IDM_FILE_PAGESETUP    6069

// Edit (6100..)
#define IDM_EDIT_UNDO         6100
#define IDM_EDIT_REDO         6101
#define IDM_EDIT_CUT          6102
#define IDM_EDIT_COPY         6103
#define IDM_EDIT_DUPE         6105
#define IDM_EDIT_CLEAR        6106
#define IDM_EDIT_SELECTALL    6111
#define IDM_EDIT_DESELECTALL  6112
#define IDM_EDIT_SELECTNEXT   6113
#define IDM_EDIT_SELECTPREV   6114
#define IDM_EDIT_TEXT         6115
#define IDM_EDIT_PASTE        6120
#define IDM_EDIT_CANCEL       6125
#define IDM_EDIT_UNDOSUSPEND  6126
#define IDM_EDIT_QUEUEEDIT    6130
#define IDM_EDIT_QUEUERECORD  6131
#define IDM_EDIT_QUEUEPLAY    6132
#define IDM_EDIT_COPYSYSTEM   6140
#define IDM_WINDOW_REFRESH    6160

// View (6200..)
#define IDM_VIEW_PAGE         6200
#define IDM_VIEW_1TO1         6201
#define IDM_VIEW_SELECT       6205  // .. 6224: the zoom list
#define IDM_VIEW_ZOOMIN       6235
#define IDM_VIEW_ZOOMOUT      6236
#define IDM_VIEW_FULL         6237
#define IDM_VIEW_GRID         6238
#define IDM_VIEW_RULERS       6239

// Render and objects view (6700..)
#define IDM_VIEW_OUTLINE      6700
#define IDM_VIEW_LAYOUT       6701
#define IDM_RENDER_PREVIEW    6702
#define IDM_RENDER_FINAL      6703

// Arrange (6600..)
#define IDM_ARRANGE_FRONT     6600
#define IDM_ARRANGE_BACK      6601
#define IDM_ARRANGE_PULL      6602
#define IDM_ARRANGE_PUSH      6603
#define IDM_ARRANGE_GROUP     6604
#define IDM_ARRANGE_UNGROUP   6605
#define IDM_ARRANGE_JOIN      6606
#define IDM_ARRANGE_BREAK     6607
#define IDM_ARRANGE_UNION     6608
#define IDM_ARRANGE_CROP      6609
#define IDM_ARRANGE_UNCROP    6610
#define IDM_ARRANGE_DRILL     6611

// Window and tool windows (6500..)
#define IDM_WINDOW_TILE       6502
#define IDM_WINDOW_CASCADE    6503
#define IDM_WINDOW_ARRANGE    6504
#define IDM_WINDOW_CLOSEALL   6505
#define IDM_SHOW_COLORBAR     6507
#define IDM_SHOW_DENSITOMETER 6508
#define IDM_SHOW_TOOLBAR      6509
#define IDM_SHOW_TOOLBOX      6511
#define IDM_SHOW_STATUSBAR    6512
#define IDM_SHOW_TASKMAN      6513
#define IDM_SHOW_IMAGEINFO    6514
#define IDM_WINDOW_CLOSEFRAME 6515
#define IDM_WINDOW_RESTORE    6516
#define IDM_SHOW_LAYERS       6518
#define IDM_WINDOW_NEXT       6519
#define IDM_WINDOW_PREVIOUS   6520

// Help (6801..)
#define IDM_HELP_CONTENTS     6801
#define IDM_HELP_SEARCH       6802
#define IDM_HELP_ONHELP       6803
#define IDM_HELP_FIND         6804
#define IDM_HELP_ABOUT        6806
#define IDM_HELP_CONTEXT      6807

// The MDI client's first child id.
#define IDM_FIRSTCHILD        10000

// Dialogs and their controls.
#define IDD_ABOUT             28600
#define IDC_ABOUT_PICTURE     28601
#define IDC_ABOUT_VERSION     28602
#define IDC_SPLASH_TEXT       28606

#endif
