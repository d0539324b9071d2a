// The queue language's command table and the parser of its lines: a command
// word followed by KEY=value parameters whose values go through their
// descriptors into the program-wide tool variables, and from there into the
// calling thread's tool state.
#ifndef PELLORA_SHELL_QUEUE_H
#define PELLORA_SHELL_QUEUE_H

#include "shell/toolstate.h"

struct IMAGEWINSTRUCT;

// Line codes.
enum {
    QLINE_RUN = 0,
    QLINE_PROCESSERROR = 5,
    QLINE_UNKNOWN = 6,
    QLINE_SYNTAX = 7,
    QLINE_RANGE = 8,
    QLINE_MISSING = 12,
};

// Handler phases.
enum {
    QPHASE_RECORD = 1,
    QPHASE_RESET = 2,
    QPHASE_VALIDATE = 3,
    QPHASE_READKEY = 4,
    QPHASE_WRITEKEY = 5,
    QPHASE_VALIDATESYNC = 7,
};

// Value types (the destination receives ...).
enum {
    QVAL_INT = 0,
    QVAL_ENUM = 9,               // the value of the matching enum word
    QVAL_RED = 15,               // byte 2 of a COLORSTRUCT
    QVAL_GREEN = 16,             // byte 1
    QVAL_BLUE = 17,              // byte 0
    QVAL_ALPHA = 18,             // bytes 3, 7 and 12: the alpha of all three models
    QVAL_CYAN = 19,              // byte 10
    QVAL_MAGENTA = 20,           // byte 9
    QVAL_YELLOW = 21,            // byte 8
    QVAL_BLACK = 22,             // byte 11
};

// Descriptor flags.
enum {
    QVALF_DEFAULTADDR = 2,       // the default, minimum, maximum fields hold
    QVALF_MINADDR = 4,           // the address of the variable that holds it
    QVALF_MAXADDR = 8,
    QVALF_OPTIONAL = 16,         // the value may be missing
};

typedef int (*QUEUEHANDLER)(HWND window, QUEUESTRUCT *queue, int phase);

struct QUEUEENUMSTRUCT {
    const char *word;
    LONG reserved;
    LONG value, high;
};

// A default, minimum or maximum: for integer types the low 32 bits count.
union QUEUELIMIT {
    LONGLONG value;
    double real;
    const void *address;
};

struct QUEUEVALSTRUCT {
    LONG type;                   // QVAL_*
    void *dest;                  // null: the value is read and dropped
    QUEUELIMIT def, minimum, maximum;  // enum types: the first and last word searched
    LONG flags;                  // QVALF_*
    const void *enums;           // QUEUEENUMSTRUCT[] of the enum types
};

struct QUEUEKEYSTRUCT {
    const char *key;             // with its equals sign: "PIXELS="
    LONG controlId;
    LONG valueCount;
    const QUEUEVALSTRUCT *values;
    LONG flags;
};

struct QUEUECMDSTRUCT {
    const char *name;
    LONG id;
    QUEUEHANDLER handler;
    const QUEUEKEYSTRUCT *keys;  // ended by a null key
    LONG flags;
    LONG reserved;
};

// Ended by a row whose name is null.
extern const QUEUECMDSTRUCT QueueCommandTable[];

// The first row with the id when it is not 0, else the first whose name
// matches without case; null when there is none.
const QUEUECMDSTRUCT *FindQueueCommand(const char *name, LONG id);
// Parses the queue's line from its parse position to its end mark; answers
// a line code, with the error text in queue->errorText. A line that fails
// leaves the thread's tool state as it was.
int ParseQueueLine(HWND window, QUEUESTRUCT *queue);
// Reads the values of the queue's current key, from its parse position
// (just after the parameter's equals sign), into their destinations.
int ParseQueueValues(QUEUESTRUCT *queue);
// Reads one number of a value of the given type; 0, or a line code when
// the token holds no number.
int ParseQueueNumber(QUEUESTRUCT *queue, const char *token, LONG type, LONGLONG *result);
// Tokens separated by any of the delimiters; a quoted stretch keeps them.
// A non-null text restarts the calling thread's position there.
char *NextQueueToken(char *text, const char *delimiters);
// 1 when the value lies outside the descriptor's range.
int CheckQueueValueRange(LONGLONG value, const QUEUEVALSTRUCT *descriptor);
// The calling thread's queue text buffer: the last error text.
char *QueueText(void);

// Appends a command to a recording queue as a line; a command without a
// queue command records nothing.
int RecordQueueCommand(HWND window, QUEUESTRUCT *queue, const char *name, LONG id, int mode);

// The running queues (queueplay.cpp).
int QueueHasLines(const QUEUESTRUCT *queue);
int IsAnyQueueSuspended(void);
int IsAnyQueueRunning(void);
int PlayQueue(HWND window, QUEUESTRUCT *queue);
// The macro-key queue file of the queue folder; 0 when there is none.
int PlayNamedQueue(HWND window, const char *fileName);
// 1 when it cancelled a queue working on the image.
int CancelQueue(IMAGEWINSTRUCT *record);
int SuspendResumeQueue(QUEUESTRUCT *queue, int command);
void EditQueueHook(HWND window, QUEUESTRUCT *queue);
// EXEC:USER: the block holds PROG=, ARGS=, PATH= and FLAGS=.
int RunUserProgram(HWND window, const char *block);

#endif
