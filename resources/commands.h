// Command ids: one vocabulary for menus, accelerators, toolbar and toolbox
// buttons and queue lines. A control's id is also the id of its tool-tip
// string and its help context.
#ifndef PELLORA_COMMANDS_H
#define PELLORA_COMMANDS_H

// Tools (2101..)
#define IDM_TOOL_MOVER        2101
#define IDM_TOOL_EYEDROPPER   2102
#define IDM_TOOL_ZOOM         2103
#define IDM_TOOL_BRUSH        2104
#define IDM_TOOL_FILL         2105
#define IDM_TOOL_OVAL         2106
#define IDM_TOOL_RECT         2108
#define IDM_TOOL_TEXT         2109
#define IDM_FILL_SOLID        2110  // the fill flyout's solid fill button
#define IDM_APPLY_RAMPS       2111
#define IDM_APPLY_EFX         2112
#define IDM_FILL_TRANSBUTTON  2113
#define IDM_COLOR_CANVAS      2114
#define IDM_COLOR_PRIMARY     2115
#define IDM_COLOR_SECONDARY   2116
#define IDM_TOOL_MAGIC        2117
#define IDM_TOOL_PICK         2120
#define IDM_TOOL_NODES        2121
#define IDM_TOOL_DRAW         2122
#define IDM_APPLY_EDGES       2123
#define IDM_APPLY_BITMAP      2125
#define IDM_APPLY_NONE        2126
#define IDM_MASK_USE          2128
#define IDM_MASK_BUILD        2129
#define IDM_RAMP_EDIT         2130  // the toolbox double click of 2111
#define IDM_TEXT_OPTIONS      2132
#define IDM_APPLY_BITMAPEDIT  2133  // the toolbox double click of 2125
// The object layer fills a tool-state block from the selected object.
#define IDM_GET_PRIMARY       2140
#define IDM_GET_SECONDARY     2141
#define IDM_GET_EDGE          2143
#define IDM_GET_TEXT          2144
#define IDM_GET_FILLRAMP      2145  // the current object's interior ramp into the fill ramp
#define IDM_GET_BITMAPFILL    2146
#define IDM_GET_SHADOW        2150
#define IDM_FILL_BITMAPSEL    2148  // a bitmap fill was chosen
#define IDM_FILL_FLYOUT       2151  // .. 2153: the fill-type buttons, taken as 2112
#define IDM_FILL_FLYOUTLAST   2153
#define IDM_COLOR_PRIMARY2    2202  // as 2115
#define IDM_TOOL_TEXTEDIT     2308
#define IDM_APPLY_TRANSPARENCY 2521
#define IDM_APPLY_SOFTNESS    2531
#define IDM_APPLY_SHADOW      2533
#define IDM_LASSO_OPTIONS     2601
#define IDM_LASSO_UNDO        2605  // .. 2612
#define IDM_LASSO_NEW         2611
#define IDM_LASSO_LAST        2612
#define IDM_PALETTE_RELOAD    2660  // the tool state's palette file into its palette
#define IDM_DENSITOMETER_OPTS 2926
#define IDM_TOOLTIPS          3175  // the tool-tip preference applied

// Macro keys: the string table names each one's queue file.
#define IDM_MACRO_FIRST       4001  // .. 4035: MACRO_1.QUE .. MACRO_Z.QUE
#define IDM_MACRO_LAST        4035
#define IDM_FKEY_FIRST        5001  // .. 5036: SF1.QUE .. AF12.QUE
#define IDM_FKEY_LAST         5036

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
#define IDM_FILE_PAINTMODE    6015
#define IDM_FILE_SAVEOBJS     6016
#define IDM_FILE_SAVEOBJSAS   6017
#define IDM_FILE_ACQUIRE      6018
#define IDM_FILE_UNNAMED      6019
#define IDM_PREFS_LAST        6020
#define IDM_PREFS_UNNAMED     6021
#define IDM_PREFS_DISPLAY     6022
#define IDM_PREFS_SYSTEM      6023
#define IDM_PREFS_VMM         6024
#define IDM_PREFS_PLUGINS     6025
#define IDM_PREFS_OBJECTS     6027
#define IDM_PREFS_COLOR       6028
#define IDM_PREFS_TOOLBAR     6029
#define IDM_PREFS_CALIB       6030
#define IDM_PREFS_WARN        6031
#define IDM_PREFS_CMYK        6032
#define IDM_FILE_IMPORTAI     6045
#define IDM_FILE_SAVESELOBJS  6046
#define IDM_FILE_MERGEOBJS    6048
#define IDM_FILE_NEWOBJS      6049
#define IDM_FILE_ALPHASAVE    6050
#define IDM_FILE_ALPHALOAD    6051
#define IDM_FILE_ALPHAMERGE   6052
#define IDM_FILE_ALPHASUB     6053
#define IDM_FILE_ALPHAAND     6054
#define IDM_FILE_CLIPLOAD     6060
#define IDM_FILE_CLIPSAVE     6061
#define IDM_FILE_CLIPCLEAR    6062
#define IDM_FILE_CLIPCOPYSYS  6063
#define IDM_FILE_CLIPSYSCOPY  6064
#define IDM_FILE_PAGESETUP    6069
#define IDM_ENTER_DRAWMODE    6071
#define IDM_ENTER_PAINTMODE   6072
#define IDM_FILE_DROPPED      6080  // open the file dropped on the frame

// Edit (6100..)
#define IDM_EDIT_UNDO         6100
#define IDM_EDIT_REDO         6101
#define IDM_EDIT_CUT          6102
#define IDM_EDIT_COPY         6103
#define IDM_EDIT_PASTEMENU    6104  // the menu's Paste
#define IDM_EDIT_DUPE         6105
#define IDM_EDIT_CLEAR        6106
#define IDM_EDIT_CROP         6107
#define IDM_EDIT_APPLYTOOL    6109
#define IDM_EDIT_APPLYFULL    6110
#define IDM_EDIT_SELECTALL    6111
#define IDM_EDIT_DESELECTALL  6112
#define IDM_EDIT_SELECTNEXT   6113
#define IDM_EDIT_SELECTPREV   6114
#define IDM_EDIT_TEXT         6115
#define IDM_EDIT_APPLYUNDO    6118
#define IDM_EDIT_APPLYUNDOFULL 6119
#define IDM_EDIT_PASTE        6120
#define IDM_EDIT_PASTEFILE    6121
#define IDM_EDIT_PASTESYSTEM  6123
#define IDM_EDIT_CANCEL       6125
#define IDM_EDIT_UNDOSUSPEND  6126
#define IDM_EDIT_UNDOFLUSH    6127
#define IDM_EDIT_UNDORESUME   6128
#define IDM_EDIT_QUEUEEDIT    6130
#define IDM_EDIT_QUEUERECORD  6131
#define IDM_EDIT_QUEUEPLAY    6132
#define IDM_EDIT_QUEUESUSPEND 6134
#define IDM_EDIT_QUEUERESUME  6135
#define IDM_EDIT_QUEUECANCEL  6136
#define IDM_EDIT_COPYSYSTEM   6140
#define IDM_EXEC_USER         6150
#define IDM_WINDOW_REFRESH    6160

// View (6200..)
#define IDM_VIEW_PAGE         6200
#define IDM_VIEW_1TO1         6201
#define IDM_VIEW_SELECT       6205  // .. 6224: the zoom list
#define IDM_VIEW_SELECTLAST   6224
#define IDM_VIEW_ZOOMIN       6235
#define IDM_VIEW_ZOOMOUT      6236
#define IDM_VIEW_FULL         6237
#define IDM_VIEW_GRID         6238
#define IDM_VIEW_RULERS       6239

// Effects, filters, image and merge modes (6300..6438)
#define IDM_EFX_FIRST         6300  // .. 6308
#define IDM_EFX_DEFAULT       6303  // the effect the Effects sub-menu stands for
#define IDM_EFX_REMAP         6305
#define IDM_EFX_LAST          6308
#define IDM_FILTER_FIRST      6320  // .. 6328
#define IDM_FILTER_LAST       6328
#define IDM_IMAGE_ALPHAMASK   6400
#define IDM_IMAGE_COLORPLANE  6401
#define IDM_IMAGE_RESIZE      6402
#define IDM_IMAGE_WARPOPTS    6403
#define IDM_IMAGE_SHADE       6404
#define IDM_IMAGE_WARP        6410
#define IDM_RENDER_OBJECTS    6415
#define IDM_OBJ_DEACTIVATE    6186  // to the object layer: its window lost or gained activation
#define IDM_OBJ_ACTIVATE      6187
#define IDM_OBJ_MODECHANGE    6189  // to the object layer: the program mode changed
#define IDM_CALC_FIRST        6430  // .. 6438: CALCULATE:NORMAL .. SUBTRACT-TARGET
#define IDM_CALC_LAST         6438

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
#define IDM_ARRANGE_FLIPH     6612
#define IDM_ARRANGE_FLIPV     6613

// Window and tool windows (6500..)
#define IDM_WINDOW_LINK       6500
#define IDM_WINDOW_UNLINK     6501
#define IDM_WINDOW_TILE       6502
#define IDM_WINDOW_CASCADE    6503
#define IDM_WINDOW_ARRANGE    6504
#define IDM_WINDOW_CLOSEALL   6505
#define IDM_SHOW_BRUSHES      6506
#define IDM_SHOW_COLORBAR     6507
#define IDM_SHOW_DENSITOMETER 6508
#define IDM_SHOW_TOOLBAR      6509
#define IDM_SHOW_LASSOEDIT    6510
#define IDM_SHOW_TOOLBOX      6511
#define IDM_SHOW_STATUSBAR    6512
#define IDM_SHOW_TASKMAN      6513
#define IDM_SHOW_IMAGEINFO    6514
#define IDM_WINDOW_CLOSEFRAME 6515
#define IDM_WINDOW_RESTORE    6516
#define IDM_WINDOW_SELECT     6517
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

// Layers, nodes and masks.
#define IDM_LAYERS_OPTIONS    7310
#define IDM_NODE_FIRST        28302  // .. 28311: delete, add, break, join, cusp, flat, asym, sym, lines, curves
#define IDM_NODE_LAST         28311
#define IDM_MASK_OFF          30901
#define IDM_MASK_INSIDE       30904
#define IDM_MASK_OUTSIDE      30905
#define IDM_MASK_INVERT       30906
#define IDM_MASK_WIPE         30907
#define IDM_MASK_ERASE        30908
#define IDM_MASK_REFRESH      30911
#define IDM_LASSO_LOAD        31106
#define IDM_LASSO_FILE1       31107  // .. 31109
#define IDM_LASSO_FILE3       31109

// The MDI client's first child id.
#define IDM_FIRSTCHILD        10000

// Dialogs and their controls.
#define IDD_ABOUT             28600
#define IDC_ABOUT_PICTURE     28601
#define IDC_ABOUT_VERSION     28602
#define IDC_SPLASH_TEXT       28606

#endif
