// Message numbers of the message table. The table's texts live in the
// string table of pellora.rc at MSG_STRING_BASE + number.
#ifndef PELLORA_MESSAGES_H
#define PELLORA_MESSAGES_H

#define MSG_STRING_BASE        40000
#define MSG_COUNT              493

#define MSG_OUTOFMEMORY        11
#define MSG_CANCELLED          28
#define MSG_CREATEWINDOW       103
#define MSG_REGISTERCLASS      106
#define MSG_MISSINGFILE        155
#define MSG_UNTITLED           214
#define MSG_SPILLOPEN          403
#define MSG_CLIPSPILLOPEN      405
#define MSG_INITTOOLS          406
#define MSG_MEASURING          434
#define MSG_PRODUCT            492

#endif
