// The LZW codec against plain forms of it kept here: a bit at a time,
// strings copied into a store, the whole dictionary cleared at each start.
// Both must give the same bytes and the same results on random inputs,
// damaged streams and strips too short for their codes.
#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <vector>

#include "imagestore/tiff.h"

namespace {

const DWORD TableSize = 4096;

struct RefString {
    DWORD length, offset;
};

LONG RefDecode(const BYTE *in, DWORD inSize, BYTE *out, DWORD outSize, DWORD storeSize)
{
    std::vector<RefString> table(TableSize);
    std::vector<BYTE> store(storeSize);
    if (storeSize < 256)
        return -1;
    unsigned long long bit = 0, bitEnd = (unsigned long long)inSize * 8;
    DWORD width = 9, next = 258, used = 256, written = 0;
    LONG previous = -1;
    for (DWORD i = 0; i < 256; i++) {
        store[i] = (BYTE)i;
        table[i] = {1, i};
    }
    while (written < outSize && bit + width <= bitEnd) {
        DWORD code = 0;
        for (DWORD b = 0; b < width; b++, bit++)
            code = (code << 1) | ((in[bit >> 3] >> (7 - (bit & 7))) & 1);
        if (code == 257)
            break;
        if (code == 256) {
            width = 9;
            next = 258;
            used = 256;
            previous = -1;
            continue;
        }
        if (previous < 0) {
            if (code > 255)
                return -1;
            out[written++] = (BYTE)code;
            previous = (LONG)code;
            continue;
        }
        if (code > next || next >= TableSize)
            return -1;
        RefString prev = table[previous];
        BYTE first = code < next ? store[table[code].offset] : store[prev.offset];
        if (used + prev.length + 1 > storeSize)
            return -1;
        memcpy(&store[used], &store[prev.offset], prev.length);
        store[used + prev.length] = first;
        table[next++] = {prev.length + 1, used};
        used += prev.length + 1;
        RefString s = table[code];
        DWORD take = s.length < outSize - written ? s.length : outSize - written;
        memcpy(out + written, &store[s.offset], take);
        written += take;
        previous = (LONG)code;
        if (next == 511)
            width = 10;
        else if (next == 1023)
            width = 11;
        else if (next == 2047)
            width = 12;
    }
    return (LONG)written;
}

struct RefWriter {
    std::vector<BYTE> *out;
    DWORD limit, word = 0, bits = 0;
    bool full = false;
    void Put(DWORD code, DWORD width)
    {
        for (DWORD b = width; b-- > 0;) {
            word = (word << 1) | ((code >> b) & 1);
            if (++bits == 16) {
                if (out->size() + 2 > limit)
                    full = true;
                else
                    out->insert(out->end(), {(BYTE)(word >> 8), (BYTE)word});
                word = bits = 0;
            }
        }
    }
    void Finish()
    {
        if (bits)
            Put(0, 16 - bits);
    }
};

DWORD Widen(DWORD next, DWORD width)
{
    return next == 512 ? 10 : next == 1024 ? 11 : next == 2048 ? 12 : width;
}

// Strings found in a map of (prefix code, byte) pairs.
LONG RefEncode(const BYTE *in, DWORD inSize, std::vector<BYTE> *packed, DWORD outSize)
{
    packed->clear();
    if (outSize < 8)
        return -1;
    std::map<DWORD, DWORD> table;  // prefix code x 256 + byte: code
    RefWriter w{packed, outSize};
    DWORD width = 9;
    auto find = [&](DWORD prefix, BYTE byte) -> DWORD {
        auto it = table.find(prefix * 256 + byte);
        return it == table.end() ? 0 : it->second;
    };
    w.Put(256, width);
    if (inSize == 0) {
        w.Put(257, width);
        w.Finish();
        return w.full ? -1 : (LONG)packed->size();
    }
    DWORD current = in[0];
    for (DWORD i = 1; i < inSize; i++) {
        if (packed->size() + 6 >= outSize)
            return -1;
        DWORD found = find(current, in[i]);
        if (found) {
            current = found;
            continue;
        }
        w.Put(current, width);
        DWORD added = 258 + (DWORD)table.size();
        table[current * 256 + in[i]] = added;
        width = Widen(added + 1, width);
        if (added == 4094) {
            w.Put(in[i], width);
            w.Put(256, width);
            table.clear();
            width = 9;
            if (++i >= inSize) {
                w.Put(257, width);
                w.Finish();
                return w.full ? -1 : (LONG)packed->size();
            }
            current = in[i];
            continue;
        }
        current = in[i];
    }
    w.Put(current, width);
    width = Widen(258 + (DWORD)table.size() + 1, width);
    w.Put(257, width);
    w.Finish();
    return w.full ? -1 : (LONG)packed->size();
}

DWORD Seed = 12345;
DWORD Random()
{
    Seed = Seed * 1103515245 + 12345;
    return Seed >> 8;
}

// Inputs from few symbols (long strings, many Clears) to noise.
std::vector<BYTE> RandomInput(DWORD size)
{
    std::vector<BYTE> in(size);
    DWORD symbols = 1 + Random() % 256, run = 1 + Random() % 8;
    for (DWORD i = 0; i < size; i++)
        in[i] = i % run && i ? in[i - 1] : (BYTE)(Random() % symbols);
    return in;
}

TEST(LzwCodec, EncoderMatchesThePlainForm)
{
    for (int round = 0; round < 60; round++) {
        DWORD size = round < 5 ? round : Random() % (round % 4 ? 6000 : 70000);
        std::vector<BYTE> in = RandomInput(size);
        // Output room from ample down to too small.
        DWORD room = round % 5 == 4 ? size / 2 + 8 : size * 2 + 16;
        std::vector<BYTE> fast(room), plain;
        LONG n = LzwEncode(in.data(), size, fast.data(), room);
        LONG m = RefEncode(in.data(), size, &plain, room);
        ASSERT_EQ(n, m) << "round " << round << ", size " << size;
        if (n > 0) {
            ASSERT_EQ(std::vector<BYTE>(fast.begin(), fast.begin() + n), plain) << "round " << round;
        }
    }
}

// The encoder marks its byte-pair table with a generation per dictionary
// instead of clearing it. Generations run through 65,535 values; the
// dictionary that comes back to the first one's value must not see the
// first one's pairs.
TEST(LzwCodec, EncoderAfterTheGenerationsWrap)
{
    std::vector<BYTE> first = RandomInput(4000), packed(9000), plain;
    ASSERT_GT(LzwEncode(first.data(), (DWORD)first.size(), packed.data(), (DWORD)packed.size()), 0);
    const BYTE pair[2] = {'a', 'a'};
    BYTE small[16];
    for (int i = 0; i < 65534; i++)
        ASSERT_GT(LzwEncode(pair, 2, small, sizeof small), 0);
    std::vector<BYTE> in = RandomInput(4000);
    LONG n = LzwEncode(in.data(), (DWORD)in.size(), packed.data(), (DWORD)packed.size());
    ASSERT_EQ(n, RefEncode(in.data(), (DWORD)in.size(), &plain, (DWORD)packed.size()));
    ASSERT_EQ(std::vector<BYTE>(packed.begin(), packed.begin() + n), plain);
}

TEST(LzwCodec, DecoderMatchesThePlainForm)
{
    for (int round = 0; round < 80; round++) {
        DWORD size = 1 + Random() % (round % 4 ? 5000 : 60000);
        std::vector<BYTE> in = RandomInput(size);
        std::vector<BYTE> packed(size * 2 + 16);
        LONG n = LzwEncode(in.data(), size, packed.data(), (DWORD)packed.size());
        ASSERT_GT(n, 0);
        packed.resize((size_t)n);
        // Damage: flipped bits, a cut stream, or none.
        if (round % 3 == 1)
            for (int k = 0; k < 3; k++)
                packed[Random() % packed.size()] ^= (BYTE)(1 << (Random() % 8));
        if (round % 5 == 2)
            packed.resize(Random() % packed.size());
        // Strips shorter and longer than the data, and small stores.
        DWORD outSize = round % 4 == 3 ? size - size / 3 : round % 4 == 2 ? size + 5 : size;
        DWORD store = round % 7 == 6 ? 256 + Random() % (size + 1) : outSize * 2 + 512;
        std::vector<BYTE> fast(outSize + 1, 0xEE), plain(outSize + 1, 0xEE);
        LONG a = LzwDecode(packed.data(), (DWORD)packed.size(), fast.data(), outSize, store);
        LONG b = RefDecode(packed.data(), (DWORD)packed.size(), plain.data(), outSize, store);
        ASSERT_EQ(a, b) << "round " << round << ", size " << size;
        // Bytes past the result are the decoder's scratch, but nothing
        // past the strip is touched.
        if (a >= 0) {
            ASSERT_EQ(memcmp(fast.data(), plain.data(), (size_t)a), 0) << "round " << round;
        }
        ASSERT_EQ(fast[outSize], 0xEE);
    }
    // Noise as codes.
    for (int round = 0; round < 40; round++) {
        std::vector<BYTE> noise(1 + Random() % 3000);
        for (BYTE &b : noise)
            b = (BYTE)Random();
        noise[0] = 0x80;  // Clear first, so that some codes decode
        DWORD outSize = 1 + Random() % 8000;
        std::vector<BYTE> fast(outSize + 1, 0xEE), plain(outSize + 1, 0xEE);
        LONG a = LzwDecode(noise.data(), (DWORD)noise.size(), fast.data(), outSize, outSize * 2 + 512);
        LONG b = RefDecode(noise.data(), (DWORD)noise.size(), plain.data(), outSize, outSize * 2 + 512);
        ASSERT_EQ(a, b) << "noise round " << round;
        if (a >= 0) {
            ASSERT_EQ(memcmp(fast.data(), plain.data(), (size_t)a), 0);
        }
        ASSERT_EQ(fast[outSize], 0xEE);
    }
}

}  // namespace
