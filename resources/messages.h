// Message numbers of the message table. The table's texts live in the
// string table of pellora.rc at MSG_STRING_BASE + number.
#ifndef PELLORA_MESSAGES_H
#define PELLORA_MESSAGES_H

// A message number becomes a string resource id by this addition: 11 gives 40011 and 492 gives
// 40492. Moving the base means moving the ids in pellora.rc with it.
#define MSG_STRING_BASE        40000
// One more than the highest number below, 492, so numbers counted from zero run from 0 to 492. A
// new number at or past the count needs the count raised too.
#define MSG_COUNT              493

// A number is tied to its text by value alone. Gaps and order in this list do not matter, but
// changing a value makes the message show another text.
#define MSG_OUTOFMEMORY        11
#define MSG_OBJECTSCHANGED     22
#define MSG_NOIMAGESTRUCT      26
#define MSG_WIDTHTOOLARGE      59
#define MSG_CANCELLED          28
#define MSG_CREATEWINDOW       103
#define MSG_REGISTERCLASS      106
#define MSG_MISSINGFILE        155
#define MSG_COMPRESSED         204
#define MSG_COLORMAPPED        205
#define MSG_TRUECOLOR          206
#define MSG_MONOCHROME         207
#define MSG_UNTITLED           214
#define MSG_CMYK               247
#define MSG_LZW                248
#define MSG_GRAYSCALE          279
#define MSG_COMMA              347
// The image information box: its labels and units, 348 to 372.
#define MSG_INFO_FILENAME      348
#define MSG_INFO_FILETYPE      349
#define MSG_INFO_UNKNOWN       350
#define MSG_INFO_MEMORY        351
#define MSG_INFO_BYTES         352
#define MSG_INFO_FILESIZE      353
#define MSG_INFO_FILEDATE      354
#define MSG_INFO_IMAGETYPE     355
#define MSG_INFO_BITDEPTH      356
#define MSG_INFO_BITS          357
#define MSG_INFO_DIMENSIONS    358
#define MSG_INFO_COLS          359
#define MSG_INFO_ROWS          360
#define MSG_INFO_RESOLUTION    361
#define MSG_INFO_X             362
#define MSG_INFO_Y             363
#define MSG_INFO_DPI           364
#define MSG_INFO_ORIGIN        365
#define MSG_INFO_TOP           366
#define MSG_INFO_BOTTOM        367
#define MSG_INFO_LEFT          368
#define MSG_INFO_RIGHT         369
#define MSG_INFO_OFFSET        370
#define MSG_INFO_IMAGETITLE    371
#define MSG_INFO_FILETITLE     372
#define MSG_SPILLOPEN          403
// This number and a few later ones, such as 419 and 435 to 437, lie outside the block 348 to 372,
// so code that walks that block does not reach them.
#define MSG_INFO_WINDOW        407
#define MSG_INFO_OBJECTSNAME   419
#define MSG_CREATINGIMAGE      429
#define MSG_CLIPSPILLOPEN      405
#define MSG_INITTOOLS          406
#define MSG_MEASURING          434
#define MSG_INFO_ACCESS        435
#define MSG_INFO_READWRITE     436
#define MSG_INFO_READONLY      437
#define MSG_CMYKALPHA          440
#define MSG_SAVINGOBJECTS      450
#define MSG_PRODUCT            492

#endif
