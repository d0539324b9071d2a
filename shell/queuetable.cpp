// The command table of the queue language, with each command's KEY=
// parameters and the descriptors that carry their values into the
// program-wide tool variables.
#include "shell/queue.h"
#include "shell/shell.h"
#include "raster/palette.h"
#include "resources/commands.h"

// Ties the APPLY:RAMPS command word to its handler and keys, and its keys to descriptors that say
// which field of the program-wide fill ramp receives a value and in what range. The parser walks
// from command row to key to descriptor, so the order of descriptors within a key fixes which of
// its comma-separated values goes where.
#define RAMP ToolStateGlobals.fillRamp
#define BYTEVALUE(type, dest) {type, dest, {0}, {0}, {255}, 0, nullptr}

static const QUEUEENUMSTRUCT RampTypeWords[] = {
    {"4PT", 0, RAMP_4PT, 0}, {"5PT", 0, RAMP_5PT, 0}, {"CIRC", 0, RAMP_CIRC, 0}, {"LINE", 0, RAMP_LINE, 0},
    {nullptr, 0, 0, 0},
};
static const QUEUEENUMSTRUCT RampModeWords[] = {
    {"COLOR", 0, RAMPMODE_COLOR, 0}, {"ALPHA", 0, RAMPMODE_ALPHA, 0}, {nullptr, 0, 0, 0},
};

// For an enum the two limits are indexes into the word list, not values, so 3 is the row LINE; a
// word added before the null row needs the maximum raised too.
static const QUEUEVALSTRUCT RampTypeValue[] = {{QVAL_ENUM, &RAMP.type, {0}, {0}, {3}, 0, RampTypeWords}};
static const QUEUEVALSTRUCT RampModeValue[] = {{QVAL_ENUM, &RAMP.mode, {0}, {0}, {1}, 0, RampModeWords}};
static const QUEUEVALSTRUCT RampAngleValue[] = {{QVAL_INT, &RAMP.angle, {0}, {0}, {359}, 0, nullptr}};
static const QUEUEVALSTRUCT RampCentreValues[] = {
    {QVAL_INT, &RAMP.centreX, {0}, {0}, {1000}, 0, nullptr},
    {QVAL_INT, &RAMP.centreY, {0}, {0}, {1000}, 0, nullptr},
};
static const QUEUEVALSTRUCT RampRangeValues[] = {
    {QVAL_INT, &RAMP.firstPatch, {1}, {0}, {255}, 0, nullptr},
    {QVAL_INT, &RAMP.lastPatch, {31}, {0}, {255}, 0, nullptr},
};

// The descriptors of one key share a destination and the type picks the byte: PATCH2=10,20,30,255
// writes bytes 2, 1 and 0 of keys[1], then 255 into its bytes 3, 7 and 12.
#define RAMPKEY(n)                                                                            \
    static const QUEUEVALSTRUCT RampPatch##n[] = {                                            \
        BYTEVALUE(QVAL_RED, &RAMP.keys[n - 1]), BYTEVALUE(QVAL_GREEN, &RAMP.keys[n - 1]),     \
        BYTEVALUE(QVAL_BLUE, &RAMP.keys[n - 1]), BYTEVALUE(QVAL_ALPHA, &RAMP.keys[n - 1])};   \
    static const QUEUEVALSTRUCT RampCMYK##n[] = {                                             \
        BYTEVALUE(QVAL_CYAN, &RAMP.keys[n - 1]), BYTEVALUE(QVAL_MAGENTA, &RAMP.keys[n - 1]),  \
        BYTEVALUE(QVAL_YELLOW, &RAMP.keys[n - 1]), BYTEVALUE(QVAL_BLACK, &RAMP.keys[n - 1]),  \
        BYTEVALUE(QVAL_ALPHA, &RAMP.keys[n - 1])};
RAMPKEY(1)
RAMPKEY(2)
RAMPKEY(3)
RAMPKEY(4)
RAMPKEY(5)

#define PATCHKEYS(n) {"PATCH" #n "=", 0, 4, RampPatch##n, 0}, {"PCMYK" #n "=", 0, 5, RampCMYK##n, 0}

static const QUEUEKEYSTRUCT ApplyRampsKeys[] = {
    {"TYPE=", 0, 1, RampTypeValue, 0},
    {"MODE=", 0, 1, RampModeValue, 0},
    {"ANGLE=", 0, 1, RampAngleValue, 0},
    PATCHKEYS(1),
    PATCHKEYS(2),
    PATCHKEYS(3),
    PATCHKEYS(4),
    PATCHKEYS(5),
    {"CENTER=", 0, 2, RampCentreValues, 0},
    {"RANGE=", 0, 2, RampRangeValues, 0},
    {nullptr, 0, 0, nullptr, 0},
};

// Without the null row FindQueueCommand would run past the end.
const QUEUECMDSTRUCT QueueCommandTable[] = {
    {"APPLY:RAMPS", IDM_APPLY_RAMPS, QueueApplyRamps, ApplyRampsKeys, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0},
};
