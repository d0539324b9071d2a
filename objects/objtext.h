// Text objects: the type data of a text object, its lines of glyph objects
// and its text state.
#ifndef PELLORA_OBJECTS_OBJTEXT_H
#define PELLORA_OBJECTS_OBJTEXT_H

#include "objects/objects.h"

// The text options: 17 words.
typedef struct tagTEXTOPTSTRUCT {
    char face[40];     // "(none)" keeps the font of the LOGFONT
    INT spare;         // holds 40; copied, never read
    INT size;          // points, 1..999
    INT width;         // percent of the height, 1..999
    INT alignment;     // 28104 left, 28105 centre, 28106 right
    INT tracking;      // -250..250
    INT spacing;       // -250..250
    DWORD style;       // 1 bold, 2 italic
} TEXTOPTSTRUCT;

// The text state that each text object keeps a copy of.
typedef struct tagTEXTSTATESTRUCT {
    TEXTOPTSTRUCT options;
    char fontFace[144];    // the face the glyph cache was last built from
    BYTE spare[116];       // copied with the record, never read
    INT startX, startY;    // object units: where typing began
    INT fontBounds[4];     // outline units: union of the cached glyphs' bounds
    DWORD logFontValid;
    LOGFONTA logFont;      // the text's font
} TEXTSTATESTRUCT;

// One line of a text object; the glyph objects are owned by the line.
typedef struct tagTEXTLINESTRUCT {
    INT reserved;
    INT baseline;          // object units
    INT charCount;
    OBJLISTSTRUCT glyphs;  // one glyph object per character, in reading order
} TEXTLINESTRUCT;

// Type data of a text object.
struct tagTEXTOBJSTRUCT {
    INT lineCount;
    TEXTLINESTRUCT *lines;  // lineCount entries, owned by the record
    TEXTSTATESTRUCT state;
};

#endif
