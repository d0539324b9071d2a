// Helpers of the file driver tests: files in the test process's temporary
// folder, ImageMagick as the independent reader and writer, and whole
// images moved through FileDriverTable.
#ifndef PELLORA_TESTS_FILETEST_H
#define PELLORA_TESTS_FILETEST_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "imagestore/filedriver.h"
#include "imagestore/imagestore.h"
#include "imagestore/tga.h"
#include "shell/shell.h"

// A picture as ImageMagick gives it: top row first, red, green, blue,
// alpha.
struct Picture {
    DWORD width = 0, height = 0;
    // Four bytes per pixel with no padding between rows, so a whole picture holds exactly width *
    // height * 4 bytes.
    std::vector<BYTE> rgba;
    // No bounds check: x and y must lie inside the picture. In a picture 10 wide, At(2, 1) is byte
    // (10 + 2) * 4 = 48.
    BYTE *At(DWORD x, DWORD y) { return &rgba[(y * width + x) * 4]; }
    const BYTE *At(DWORD x, DWORD y) const { return &rgba[(y * width + x) * 4]; }
};

// Only builds the path and leaves the file in place afterwards, so tests that must not overwrite
// each other need different names.
inline std::string TestFile(const std::string &name)
{
    const char *folder = getenv("TMPDIR");
    return std::string(folder ? folder : "/tmp") + "/" + name;
}

// Returns what the command prints to standard output. The status is the raw value from pclose, not
// a bare exit code, and stays untouched if the pipe can't be opened.
inline std::string Shell(const std::string &command, int *status = nullptr)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char chunk[4096];
    size_t n;
    // Appending by count keeps zero bytes, which MagickPicture needs because it fetches raw pixels
    // this way.
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, n);
    int rc = pclose(pipe);
    if (status)
        *status = rc;
    return out;
}

inline bool Command(const std::string &command)
{
    return system((command + " 2>/dev/null").c_str()) == 0;
}

// The first page of a file as ImageMagick decodes it.
inline Picture MagickPicture(const std::string &path)
{
    Picture p;
    std::string size = Shell("identify -format '%w %h' '" + path + "[0]' 2>/dev/null");
    // Without both numbers there is nothing to decode, and the picture goes back with no pixels.
    if (sscanf(size.c_str(), "%u %u", &p.width, &p.height) != 2)
        return p;
    // Raw output has no header, and the fixed depth gives one byte per channel whatever the file
    // stores.
    std::string raw = Shell("convert '" + path + "[0]' -auto-orient -depth 8 rgba:- 2>/dev/null");
    p.rgba.assign(raw.begin(), raw.end());
    // A failed or short decode shows up as a size of 0 by 0, so callers can tell it from a real
    // picture.
    if (p.rgba.size() != (size_t)p.width * p.height * 4)
        p.width = p.height = 0;
    return p;
}

// The format has no alpha, so the fourth byte of each pixel is left out.
inline bool WritePpm(const std::string &path, const Picture &p)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    fprintf(f, "P6\n%u %u\n255\n", p.width, p.height);
    for (size_t i = 0; i < p.rgba.size(); i += 4)
        fwrite(&p.rgba[i], 1, 3, f);
    return fclose(f) == 0;
}

// Runs of equal pixels beside noise, so that encoders see both.
inline Picture Pattern(DWORD width, DWORD height, bool alpha = false)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.rgba.resize((size_t)width * height * 4);
    // The fixed start makes two calls with the same arguments give the same picture, so a test can
    // rebuild what it wrote.
    DWORD seed = 12345;
    for (DWORD y = 0; y < height; y++)
        for (DWORD x = 0; x < width; x++) {
            BYTE *px = p.At(x, y);
            seed = seed * 1103515245 + 12345;
            // One cell in three, each 7 by 5 pixels, takes this branch. At x = 21, y = 0 the cell
            // sum is 3, so red is 189, green 0 and blue 200; at x = 8 the sum is 1 and the pixel
            // is noise.
            if ((x / 7 + y / 5) % 3 == 0) {
                px[0] = (BYTE)(x * 9);
                px[1] = (BYTE)(y * 7);
                px[2] = 200;
            } else {
                px[0] = (BYTE)(seed >> 16);
                px[1] = (BYTE)(seed >> 8);
                px[2] = (BYTE)(seed >> 24);
            }
            // The ramp starts at 0 on the left and stops short of 255: with width 10 the last
            // column gets 9 * 255 / 10 = 229.
            px[3] = alpha ? (BYTE)(x * 255 / (width ? width : 1)) : 255;
        }
    return p;
}

// Works on its own copy, so the caller's picture stays as it was. Red becomes the grey value and
// alpha is kept.
inline Picture Greyed(Picture p)
{
    for (size_t i = 0; i < p.rgba.size(); i += 4)
        p.rgba[i + 1] = p.rgba[i + 2] = p.rgba[i];
    return p;
}

// The type code is also the index into each FileDriverTable array. FreeFileRecord relies on
// driverState being null until a driver sets it.
inline IMAGEWINSTRUCT *NewFileRecord(LONG typeCode)
{
    IMAGEWINSTRUCT *img = (IMAGEWINSTRUCT *)MemCalloc(1, sizeof(IMAGEWINSTRUCT));
    img->sourceHandle = INVALID_HANDLE_VALUE;
    img->typeCode = typeCode;
    return img;
}

inline void FreeFileRecord(IMAGEWINSTRUCT *img)
{
    // Close needs the record and its state, so it must run before either is freed. A record that
    // was never opened skips it.
    if (img->driverState)
        FileDriverTable.Close[img->typeCode](img);
    MemFree(img->driverState);
    MemFree(img);
}

// Visual row y of an image whose file stores rows in the record's order.
inline DWORD VisualRow(const IMAGEWINSTRUCT *img, DWORD fileRow)
{
    // Without the flag the file's first row is the bottom one: at height 3, file row 0 is visual
    // row 2. The mapping is its own inverse, so reading and writing share it.
    return (img->formatFlags & FMT_TOPDOWN) ? fileRow : img->height - 1 - fileRow;
}

// Reads every row through the driver table (4 bytes per pixel) into a
// picture; answers the first failure.
inline int DriverRead(const std::string &path, LONG type, Picture *out, DWORD *formatFlags = nullptr,
                      DWORD *fileBits = nullptr)
{
    IMAGEWINSTRUCT *img = NewFileRecord(type);
    // Copying one byte less than the field leaves its last zero in place as the terminator.
    strncpy(img->sourcePath, path.c_str(), sizeof img->sourcePath - 1);
    int result = FileDriverTable.OpenRead[type](path.c_str(), img, 4, 1);
    if (result == ERR_OK) {
        out->width = img->width;
        out->height = img->height;
        out->rgba.assign((size_t)img->width * img->height * 4, 0);
        result = FileDriverTable.StartRead[type](img);
        for (DWORD row = 0; row < img->height && result == ERR_OK; row++) {
            BYTE *pixels = nullptr;
            result = FileDriverTable.ReadNextRow[type](img, &pixels);
            if (result != ERR_OK)
                break;
            DWORD y = VisualRow(img, row);
            for (DWORD x = 0; x < img->width; x++) {
                // In a mirrored file the leftmost pixel comes last: at width 10, column 0 is taken
                // from 9.
                DWORD from = (img->formatFlags & FMT_MIRRORED) ? img->width - 1 - x : x;
                BYTE *px = out->At(x, y);
                // Driver rows run blue, green, red, alpha, so the first and third bytes trade
                // places.
                px[0] = pixels[from * 4 + 2];
                px[1] = pixels[from * 4 + 1];
                px[2] = pixels[from * 4];
                px[3] = pixels[from * 4 + 3];
            }
        }
        // Set once the open succeeds, even if a later row fails; after a failed open the caller's
        // variables are unchanged.
        if (formatFlags)
            *formatFlags = img->formatFlags;
        if (fileBits)
            *fileBits = img->fileBitsPerPixel;
    }
    FreeFileRecord(img);
    return result;
}

// Writes a picture through the driver table from 4-byte rows.
inline int DriverWrite(const std::string &path, LONG type, const Picture &p, DWORD fileBits, DWORD formatFlags,
                       IMAGEWINSTRUCT **keep = nullptr)
{
    IMAGEWINSTRUCT *img = NewFileRecord(type);
    // The size and format go into the record before Create, which receives them only through it.
    img->width = p.width;
    img->height = p.height;
    img->fileBitsPerPixel = fileBits;
    img->formatFlags = formatFlags;
    img->bytesPerPixel = 4;
    int result = FileDriverTable.Create[type](path.c_str(), img, 4, 0);
    BYTE *row = nullptr;
    if (result == ERR_OK)
        result = FileDriverTable.GetWriteRow[type](img, &row);
    for (DWORD r = 0; r < p.height && result == ERR_OK; r++) {
        DWORD y = VisualRow(img, r);
        for (DWORD x = 0; x < p.width; x++) {
            DWORD to = (img->formatFlags & FMT_MIRRORED) ? p.width - 1 - x : x;
            const BYTE *px = p.At(x, y);
            row[to * 4] = px[2];
            row[to * 4 + 1] = px[1];
            row[to * 4 + 2] = px[0];
            row[to * 4 + 3] = px[3];
        }
        // The row pointer is passed by address, so the next turn fills whatever buffer the driver
        // leaves in it.
        result = FileDriverTable.PutWriteRow[type](img, &row);
    }
    if (result == ERR_OK)
        result = FileDriverTable.FinishWrite[type](img);
    // On success the caller takes over the record and must pass it to FreeFileRecord. On failure
    // it is freed here and *keep is not set.
    if (keep && result == ERR_OK) {
        *keep = img;
        return result;
    }
    FreeFileRecord(img);
    return result;
}

// Pixels compared channel by channel within a tolerance; alpha only when
// asked. Reports the first difference.
inline ::testing::AssertionResult SamePicture(const Picture &a, const Picture &b, int tolerance = 0,
                                              bool alpha = true)
{
    // Equal sizes must be settled first, since the loop uses the same coordinates in both
    // pictures.
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
        return ::testing::AssertionFailure()
               << "size " << a.width << "x" << a.height << " against " << b.width << "x" << b.height;
    for (DWORD y = 0; y < a.height; y++)
        for (DWORD x = 0; x < a.width; x++)
            for (int c = 0; c < (alpha ? 4 : 3); c++) {
                // Widened to int so that the difference can go negative: 3 against 5 gives -2.
                int d = (int)a.At(x, y)[c] - (int)b.At(x, y)[c];
                if (d > tolerance || d < -tolerance)
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " channel " << c << ": "
                                                         << (int)a.At(x, y)[c] << " against " << (int)b.At(x, y)[c];
            }
    return ::testing::AssertionSuccess();
}

inline std::vector<BYTE> FileBytes(const std::string &path)
{
    // A file that can't be opened gives the same empty result as an empty file.
    std::vector<BYTE> bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    // An int keeps the byte 0xFF apart from EOF.
    int c;
    while ((c = fgetc(f)) != EOF)
        bytes.push_back((BYTE)c);
    fclose(f);
    return bytes;
}

inline bool PutFile(const std::string &path, const std::vector<BYTE> &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    fwrite(bytes.data(), 1, bytes.size(), f);
    return fclose(f) == 0;
}

#endif
