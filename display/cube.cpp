// The colour cube for the file writers: the cube's colour table, the ordered
// dither of 32-bit rows to cube indices, error diffusion to a number of
// levels per channel, and the mapping of diffused rows to cube indices.
//
// The tables are built per file written and belong to the writing thread,
// so two tasks saving at once never see each other's. Within a thread the
// diffusion's level-index table is the ordered dither's remainder table:
// whichever of CubeInitDither and CubeBuildLevels ran last decides it.
#include "display/display.h"
#include "imagestore/imagestore.h"

// Per channel value one 16-bit error in the buffer: up to three channels.
static const int DiffusedChannels = 3;

struct CUBEWRITERTABLES {
    LONG level[256];           // v / 51
    LONG rem[256];             // v - 51 * level[v]; after CubeBuildLevels the level index
    LONG matrix[16][16];       // threshold, [x mod 16][y mod 16]
    WORD quant[256 * 2];       // {output value, signed error v - output} per value
};

static CUBEWRITERTABLES &WriterTables(void)
{
    static thread_local CUBEWRITERTABLES tables;
    return tables;
}

void CubeBuildPalette(RGBQUAD *entries)
{
    for (int i = 0; i < 216; i++) {
        entries[i].rgbBlue = (BYTE)(i / 36 % 6 * 51);
        entries[i].rgbGreen = (BYTE)(i / 6 % 6 * 51);
        entries[i].rgbRed = (BYTE)(i % 6 * 51);
        entries[i].rgbReserved = 0;
    }
}

void CubeInitDither(void)
{
    CUBEWRITERTABLES &t = WriterTables();
    BuildCubeTables(t.level, t.rem, t.matrix);
}

void CubeDitherRow(BYTE *row, DWORD count, POINT phase)
{
    if (!row)
        return;
    const CUBEWRITERTABLES &t = WriterTables();
    int y = phase.y & 15;
    int x = phase.x;
    for (DWORD i = 0; i < count; i++, x++) {
        const BYTE *p = row + i * 4;
        LONG th = t.matrix[x & 15][y];
        int lr = t.level[p[2]] + (t.rem[p[2]] > th);
        int lg = t.level[p[1]] + (t.rem[p[1]] > th);
        int lb = t.level[p[0]] + (t.rem[p[0]] > th);
        row[i] = (BYTE)(lr + 6 * lg + 36 * lb);
    }
}

// Outputs step from 0 to 255 by 255 / (n - 1), the remainder spread over the
// steps; a value goes to the nearer output, one at the midpoint down.
static void BuildDiffusionTables(LONG *levelIndex, WORD *quant, int n)
{
    int step = 255 / (n - 1), rest = 255 % (n - 1);
    int lower = 0, upper = step, accumulated = 0, index = 0;
    for (int v = 0; v < 256; v++) {
        int output = (lower + upper) / 2 < v ? upper : lower;
        quant[v * 2] = (WORD)output;
        quant[v * 2 + 1] = (WORD)(SHORT)(v - output);
        levelIndex[v] = index;
        if (upper <= v + 1) {
            lower = upper;
            upper += step;
            accumulated += rest;
            if (accumulated >= n - 1) {
                upper++;
                accumulated -= n - 1;
            }
            index++;
        }
    }
}

int CubeBuildLevels(BYTE **errorBuffer, DWORD count, WORD *quantTable, int levels)
{
    // Fewer than two levels would divide by zero, more than 256 have no step.
    if (levels < 2)
        levels = 2;
    if (levels > 256)
        levels = 256;
    CUBEWRITERTABLES &t = WriterTables();
    BuildDiffusionTables(t.rem, quantTable ? quantTable : t.quant, levels);
    *errorBuffer = (BYTE *)MemCalloc(count ? count : 1, 2 * DiffusedChannels);
    return *errorBuffer ? 0 : -3;
}

void CubeDiffuseRow(BYTE *row, BYTE *errorBuffer, DWORD count, WORD *quantTable, int channels)
{
    if (!row || !errorBuffer || channels < 1 || channels > 4)
        return;
    const WORD *quant = quantTable ? quantTable : WriterTables().quant;
    int used = channels < DiffusedChannels ? channels : DiffusedChannels;
    SHORT *below = (SHORT *)errorBuffer;
    // e: the error of the value to the left; d = 3 e, its share to the right.
    SHORT e[DiffusedChannels] = {0}, d[DiffusedChannels] = {0};
    for (DWORD x = 0; x < count; x++) {
        BYTE *p = row + x * channels;
        for (int c = 0; c < used; c++, below++) {
            int s = p[c] + (*below + d[c]) / 8;
            *below = (SHORT)(2 * e[c]);
            int excess = 0;
            if (s > 255) {
                excess = s - 255;
                s = 255;
            } else if (s < 0) {
                excess = s;
                s = 0;
            }
            p[c] = (BYTE)quant[s * 2];
            e[c] = (SHORT)(excess + (SHORT)quant[s * 2 + 1]);
            d[c] = (SHORT)(3 * e[c]);
            *below = (SHORT)(*below + d[c]);
        }
    }
}

void CubeMapRow(BYTE *row, DWORD count)
{
    if (!row)
        return;
    const LONG *levelIndex = WriterTables().rem;
    for (DWORD i = 0; i < count; i++) {
        const BYTE *p = row + i * 4;
        row[i] = (BYTE)(levelIndex[p[0]] * 36 + levelIndex[p[1]] * 6 + levelIndex[p[2]]);
    }
}
