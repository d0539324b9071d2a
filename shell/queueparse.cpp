// Queue lines: the command word, then KEY=value parameters separated by
// blanks, each value read through its descriptor into the program-wide tool
// variables, which the calling thread's tool state then takes over.
#include "shell/queue.h"
#include "shell/shell.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

enum { QueueTextSize = 1028 };

char *QueueText(void)
{
    static thread_local char text[QueueTextSize];
    return text;
}

static void SetQueueText(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(QueueText(), QueueTextSize, format, args);
    va_end(args);
}

const QUEUECMDSTRUCT *FindQueueCommand(const char *name, LONG id)
{
    if (!id && (!name || !*name))
        return nullptr;
    for (const QUEUECMDSTRUCT *row = QueueCommandTable; row->name; row++) {
        if (id ? row->id == id : strcasecmp(row->name, name) == 0)
            return row;
    }
    return nullptr;
}

// The position is the calling thread's own. A quoted stretch keeps its
// delimiters, and the token then ends at its closing quote.
char *NextQueueToken(char *text, const char *delimiters)
{
    static thread_local char *position;
    if (text)
        position = text;
    if (!position)
        return nullptr;
    char *q1 = strchr(position, '"');
    char *q2 = q1 ? strchr(q1 + 1, '"') : nullptr;
    while (*position && strchr(delimiters, *position))
        position++;
    while (*position == '"')
        position++;
    if (!*position)
        return nullptr;
    char *start = position;
    char *d = strpbrk(start, delimiters);
    if (q1 && q2 && q2 >= start && (!d || d > q2 || (d > q1 && d < q2))) {
        *q2 = 0;
        position = q2 + 1;
        return start;
    }
    if (d) {
        *d = 0;
        position = d + 1;
    } else {
        position = start + strlen(start);
    }
    return start;
}

// A parameter names a key when its part before "=" is a prefix of the
// key's name, without regard to case; the first such key in table order.
static const QUEUEKEYSTRUCT *MatchQueueKey(const QUEUECMDSTRUCT *command, const char *token)
{
    const char *equals = strchr(token, '=');
    size_t n = equals ? (size_t)(equals - token) : strlen(token);
    if (!n || !command->keys)
        return nullptr;
    for (const QUEUEKEYSTRUCT *key = command->keys; key->key; key++) {
        size_t length = strlen(key->key);
        if (length && key->key[length - 1] == '=')
            length--;
        if (n <= length && strncasecmp(token, key->key, n) == 0)
            return key;
    }
    return nullptr;
}

static LONG QueueLimit(const QUEUELIMIT &limit, LONG flags, LONG indirect)
{
    if (flags & indirect)
        return limit.address ? *(const LONG *)limit.address : 0;
    return (LONG)limit.value;
}

// Compared in 64 bits, so a number too large for 32 bits is out of range
// instead of wrapping into it.
int CheckQueueValueRange(LONGLONG value, const QUEUEVALSTRUCT *descriptor)
{
    LONG minimum = QueueLimit(descriptor->minimum, descriptor->flags, QVALF_MINADDR);
    LONG maximum = QueueLimit(descriptor->maximum, descriptor->flags, QVALF_MAXADDR);
    return value < minimum || value > maximum;
}

// Integers as strtol reads them with base 0 (decimal, "0x" hexadecimal, a
// leading 0 octal), ending at the first character that does not fit; a
// token that starts with no number at all is a syntax error.
int ParseQueueNumber(QUEUESTRUCT *queue, const char *token, LONG type, LONGLONG *result)
{
    (void)queue;
    (void)type;
    char *end = nullptr;
    long long n = strtoll(token, &end, 0);
    if (end == token)
        return QLINE_SYNTAX;
    *result = n;
    return 0;
}

static void StoreQueueNumber(const QUEUEVALSTRUCT *v, LONG n)
{
    BYTE *bytes = (BYTE *)v->dest;
    switch (v->type) {
    case QVAL_RED: bytes[2] = (BYTE)n; break;
    case QVAL_GREEN: bytes[1] = (BYTE)n; break;
    case QVAL_BLUE: bytes[0] = (BYTE)n; break;
    case QVAL_ALPHA: bytes[3] = bytes[7] = bytes[12] = (BYTE)n; break;
    case QVAL_CYAN: bytes[10] = (BYTE)n; break;
    case QVAL_MAGENTA: bytes[9] = (BYTE)n; break;
    case QVAL_YELLOW: bytes[8] = (BYTE)n; break;
    case QVAL_BLACK: bytes[11] = (BYTE)n; break;
    default: memcpy(v->dest, &n, sizeof n); break;
    }
}

// The first word, from the descriptor's first to its last, that begins
// with the token.
static int StoreQueueEnum(const QUEUEVALSTRUCT *v, const char *token)
{
    const QUEUEENUMSTRUCT *words = (const QUEUEENUMSTRUCT *)v->enums;
    LONG first = (LONG)v->minimum.value, last = (LONG)v->maximum.value;
    size_t n = strlen(token);
    for (LONG i = first; words && i <= last && words[i].word; i++) {
        if (strncasecmp(words[i].word, token, n) == 0) {
            memcpy(v->dest, &words[i].value, sizeof(LONG));
            return 0;
        }
    }
    return QLINE_SYNTAX;
}

static int StoreQueueValue(QUEUESTRUCT *queue, const QUEUEVALSTRUCT *v, const char *token)
{
    if (v->type == QVAL_ENUM)
        return StoreQueueEnum(v, token);
    LONGLONG n = 0;
    int code = ParseQueueNumber(queue, token, v->type, &n);
    if (code)
        return code;
    if (CheckQueueValueRange(n, v)) {
        StoreQueueNumber(v, QueueLimit(v->def, v->flags, QVALF_DEFAULTADDR));
        return QLINE_RANGE;
    }
    StoreQueueNumber(v, (LONG)n);
    return 0;
}

int ParseQueueValues(QUEUESTRUCT *queue)
{
    const QUEUEKEYSTRUCT *key = queue->key;
    char *save = nullptr;
    for (LONG i = 0; i < key->valueCount; i++) {
        const QUEUEVALSTRUCT *v = &key->values[i];
        char *token = strtok_r(i == 0 ? queue->parsePos : nullptr, ",=\"", &save);
        // The error text: the key, "...," for each value before, the token.
        char *text = QueueText();
        int used = snprintf(text, QueueTextSize, "%s", key->key);
        for (LONG k = 0; k < i && used < QueueTextSize; k++)
            used += snprintf(text + used, QueueTextSize - used, "...,");
        if (used < QueueTextSize && token)
            snprintf(text + used, QueueTextSize - used, "%s", token);
        if (!token) {
            if (v->flags & QVALF_OPTIONAL)
                continue;
            return QLINE_MISSING;
        }
        if (!v->dest)
            continue;
        int code = StoreQueueValue(queue, v, token);
        if (code)
            return code;
    }
    return 0;
}

// Reads the parameters into the program-wide variables, which hold a copy
// of the thread's tool state meanwhile; answers the first failure's code.
static int ParseQueueParameters(QUEUESTRUCT *queue, const QUEUECMDSTRUCT *command,
                                const QUEUEKEYSTRUCT **last)
{
    char *token;
    while ((token = NextQueueToken(nullptr, " ")) != nullptr) {
        const QUEUEKEYSTRUCT *key = MatchQueueKey(command, token);
        if (!key) {
            SetQueueText("%s", token);
            return QLINE_SYNTAX;
        }
        *last = key;
        if (key->valueCount <= 0 || !key->values)
            continue;
        char *equals = strchr(token, '=');
        if (!equals) {
            SetQueueText("%s", key->key);
            return QLINE_MISSING;
        }
        queue->key = key;
        queue->parsePos = equals + 1;
        int code = ParseQueueValues(queue);
        if (code)
            return code;
    }
    return 0;
}

int ParseQueueLine(HWND window, QUEUESTRUCT *queue)
{
    QueueText()[0] = 0;
    queue->errorText = QueueText();
    char *end = queue->lineEnd;
    if (!end || end < queue->line || end >= queue->line + sizeof queue->line)
        end = queue->line + sizeof queue->line - 1;
    *end = 0;
    char *start = queue->parsePos && queue->parsePos >= queue->line && queue->parsePos <= end
                      ? queue->parsePos
                      : queue->line;
    char *word = NextQueueToken(start, " ");
    if (!word) {
        SetQueueText("%s", "(command missing)");
        return QLINE_SYNTAX;
    }
    const QUEUECMDSTRUCT *command = FindQueueCommand(word, 0);
    if (!command) {
        SetQueueText("%s", word);
        return QLINE_UNKNOWN;
    }
    queue->command = command;
    queue->key = nullptr;
    queue->parsePos = word;
    if (command->handler) {
        int code = command->handler(window, queue, QPHASE_RESET);
        if (code)
            return code;
    }

    const QUEUEKEYSTRUCT *last = nullptr;
    EnterCriticalSection(&ToolStateLock);
    SyncToolState(0);
    int code = ParseQueueParameters(queue, command, &last);
    // A line that fails changes nothing: the variables take the thread's
    // tool state back instead of handing the line's values to it.
    SyncToolState(code ? 0 : 1);
    LeaveCriticalSection(&ToolStateLock);
    queue->command = command;
    queue->key = last;
    queue->errorText = QueueText();
    if (code)
        return code;
    if (!command->handler)
        return QLINE_RUN;
    return command->handler(window, queue,
                            (queue->flags & QUEUE_SYNCHRONOUS) ? QPHASE_VALIDATESYNC : QPHASE_VALIDATE);
}
