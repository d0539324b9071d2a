// Objects files built by hand, field by field, from the format's record
// layout, for any version from 1 to 13: a fixture writer of its own that
// shares nothing with the program's writer.
#ifndef PELLORA_TESTS_PLDBYTES_H
#define PELLORA_TESTS_PLDBYTES_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

struct PldBytes {
    std::vector<uint8_t> v;
    int version;

    explicit PldBytes(int ver) : version(ver) {}
    void u8(int x) { v.push_back((uint8_t)x); }
    void u32(uint32_t x)
    {
        for (int i = 0; i < 4; i++)
            v.push_back((uint8_t)(x >> (8 * i)));
    }
    void i32(int32_t x) { u32((uint32_t)x); }
    void zeros(size_t n) { v.insert(v.end(), n, 0); }
    void fill(size_t n, uint8_t x) { v.insert(v.end(), n, x); }
    // A fixed field: the text, then zeros.
    void text(const std::string &s, size_t n)
    {
        for (size_t i = 0; i < n; i++)
            v.push_back(i < s.size() ? (uint8_t)s[i] : 0);
    }
    // colour13 in file order: red, green, blue, alpha, cyan, magenta,
    // yellow, black, CMYK alpha, hue, lightness, saturation, HLS alpha.
    void colour13(uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint8_t tag = 0)
    {
        const uint8_t bytes[13] = {r, g, b, a, (uint8_t)(tag + 1), (uint8_t)(tag + 2),
                                   (uint8_t)(tag + 3), (uint8_t)(tag + 4), a,
                                   (uint8_t)(tag + 5), (uint8_t)(tag + 6), (uint8_t)(tag + 7), a};
        v.insert(v.end(), bytes, bytes + 13);
    }
    void bytes(const void *p, size_t n)
    {
        const uint8_t *b = (const uint8_t *)p;
        v.insert(v.end(), b, b + n);
    }

    void header(char kind, uint32_t w = 640, uint32_t h = 480)
    {
        u8('z');
        u8('v');
        u8(kind);
        u8(version);
        if (version >= 10) {
            u32(w);
            u32(h);
            colour13(11, 22, 33, 0, 40);
        }
        if (version >= 13)
            fill(20, 0xEE);
    }
    void layers(const std::vector<std::string> &names)
    {
        if (version < 7)
            return;
        u32((uint32_t)names.size());
        for (const auto &n : names) {
            u32(15);
            text(n, 256);
        }
    }
    // Everything before the style block.
    void record(int type, uint32_t flags = 0, int glyph = 0)
    {
        u8(type);
        if (version >= 4)
            u32(flags);
        u8(glyph);
        for (int x : {-100, -200, 300, 400})
            i32(x);
        for (int x : {-10000, -10000, 10000, 10000})
            i32(x);
        if (version >= 2)
            for (int x : {1, 2, 3, 4})
                i32(x);
        if (version >= 7)
            i32(0);
    }
    // A stop, edge or key colour; in versions up to 5 four bytes (stops and
    // the edge blue first, keys red first).
    void styleColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a, bool key)
    {
        if (version <= 5) {
            if (key) {
                u8(r);
                u8(g);
                u8(b);
            } else {
                u8(b);
                u8(g);
                u8(r);
            }
            u8(0x99);
            return;
        }
        colour13(r, g, b, a);
    }
    void keys(uint8_t alpha)
    {
        for (int i = 0; i < 8; i++) {
            u32(i * 10);
            u32(i * 20);
            styleColour((uint8_t)(100 + i), 50, 60, alpha, true);
        }
    }
    // Stop colour i has red i; before version 9 the table holds 256.
    void stops(uint8_t alpha)
    {
        const int n = version <= 8 ? 256 : 20;
        for (int i = 0; i < n; i++)
            styleColour((uint8_t)i, 7, 8, alpha, false);
    }
    // A style with: edge over fill, second byte 7, edge opacity 200, the nib
    // given, 30 x 40 at 15 degrees, edge colour (30, 20, 10) alpha 0, flat
    // opacity 180, the interior kind given with angle 450 and centre
    // (500, 250) per mille, stop count stopCount, keys with alpha 0, a
    // bitmap path when the kind is 6; softness 3 and 4, a shadow (on, on
    // the objects below, 9, 900, 7, 128, colour (1, 2, 3)), a linear edge
    // fill and a circular transparency ramp with alpha 0.
    void style(int nib, int kind, uint32_t stopCount = 20, const std::string &bitmap = "")
    {
        u8(1);
        if (version <= 10)
            fill(2, 0xAB);
        u8(7);
        u32(200);
        u32(nib);
        u32(30);
        u32(40);
        u32(15);
        styleColour(30, 20, 10, 0, false);
        u32(180);
        u32(kind);
        u32(450);
        u32(version <= 4 ? 58 : 500);
        u32(version <= 4 ? 29 : 250);
        if (version <= 10)
            fill(4, 0xAB);
        u32(stopCount);
        if (kind == 5 || kind == 7)
            stops(0);
        keys(0);
        if (kind == 6) {
            text(bitmap, version >= 5 ? 260 : 144);
            if (version >= 8) {
                u32(3);
                u32(1);
            }
            if (version >= 3)
                u32(0x21);
        }
        if (version >= 7) {
            u32(3);
            u32(4);
            if (version <= 10)
                fill(13, 0xAB);
            u8(1);
            u8(0);
            u32(9);
            u32(900);
            u32(7);
            u32(128);
            if (version <= 10)
                colour13(0xAB, 0xAB, 0xAB, 0xAB);
            colour13(1, 2, 3, 0);
        }
        if (version >= 11) {
            u32(7);
            u32(300);
            u32(10);
            u32(20);
            u32(2);
            stops(0);
            keys(0);
        }
        if (version >= 12) {
            u32(5);
            u32(0);
            u32(400);
            u32(600);
            u32(3);
            stops(0);
            keys(0);
        }
    }
    void transform(int transX = 1000, int transY = 2000)
    {
        for (int x : {0, 0, 0, 20000, 20000, 2000, 3000, 0})
            i32(x);
        i32(transX);
        i32(transY);
    }
    void rect() { i32s({-10000, -10000, 10000, 10000}); }
    void i32s(std::initializer_list<int> xs)
    {
        for (int x : xs)
            i32(x);
    }
    void path(int nodes)
    {
        u32((uint32_t)nodes);
        for (int i = 0; i < nodes; i++)
            i32s({i * 100, i * 50, i, i + 1, i + 2, i + 3, 0x30});
    }
    // A text record of one line of the given glyph count (each a closed
    // path with the glyph character 'a' + i); the face name given.
    void text1(const std::string &face, int glyphs, bool logFont = true)
    {
        u32(1);
        u32(0x5EED);
        if (version >= 2) {
            text("Aria", 4);
            zeros(8);
            i32s({24, 100, 28105, 5, -5});
            u32(0);
            text(face, 144);
            i32s({11, 12, -1, -2, 1000, 2000});
            if (version >= 5) {
                u32(logFont ? 1 : 0);
                if (logFont) {
                    i32s({-32, 0, 0, 0, 700});
                    const uint8_t b[8] = {1, 0, 0, 0, 3, 2, 1, 34};
                    bytes(b, 8);
                }
            }
        }
        i32s({0, 123, 99});  // reserved, baseline, a stored count to be ignored
        for (int i = 0; i < glyphs; i++) {
            u32(1);
            record(2, 0, 'a' + i);
            style(2, 1);
            transform();
            path(2);
        }
        u32(0);
    }
    void end() { u32(0); }
};

#endif
