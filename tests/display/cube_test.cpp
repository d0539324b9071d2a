// The file writers' colour cube: the diffusion tables, error diffusion
// worked by hand, the ordered dither at a phase, the mapping to cube
// indices, and tables that stay with the thread that built them.
#include "display/display.h"
#include "imagestore/imagestore.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

std::vector<WORD> BuildTable(int levels)
{
    std::vector<WORD> table(512);
    BYTE *buffer = nullptr;
    EXPECT_EQ(CubeBuildLevels(&buffer, 4, table.data(), levels), 0);
    MemFree(buffer);
    return table;
}

// Quantised value and signed error of v.
int Out(const std::vector<WORD> &t, int v) { return t[v * 2]; }
int Err(const std::vector<WORD> &t, int v) { return (SHORT)t[v * 2 + 1]; }

TEST(CubeLevels, SixLevelsAreTheCubeWithTheMidpointGoingDown)
{
    std::vector<WORD> t = BuildTable(6);
    struct { int v, out; } cases[] = {{0, 0}, {25, 0}, {26, 51}, {51, 51}, {76, 51}, {77, 102},
                                       {229, 204}, {230, 255}, {255, 255}};
    for (auto c : cases) {
        EXPECT_EQ(Out(t, c.v), c.out) << c.v;
        EXPECT_EQ(Err(t, c.v), c.v - c.out) << c.v;
    }
    for (int v = 0; v < 256; v++)
        EXPECT_EQ(Out(t, v) % 51, 0) << v;
}

TEST(CubeLevels, ThirtyTwoLevelsStepByEightOrNine)
{
    std::vector<WORD> t = BuildTable(32);
    std::set<int> outputs;
    for (int v = 0; v < 256; v++) {
        outputs.insert(Out(t, v));
        EXPECT_EQ(Err(t, v), v - Out(t, v));
        EXPECT_LE(abs(Err(t, v)), 4) << v;
    }
    ASSERT_EQ(outputs.size(), 32u);
    // The spare 7 of 255 / 31 is spread one a step from the second step
    // on, so the top level is 254 and 255 rounds down to it.
    EXPECT_EQ(*outputs.begin(), 0);
    EXPECT_EQ(*outputs.rbegin(), 254);
    EXPECT_EQ(Out(t, 255), 254);
    int previous = -1;
    for (int o : outputs) {
        if (previous >= 0) {
            EXPECT_TRUE(o - previous == 8 || o - previous == 9) << previous << " to " << o;
        }
        previous = o;
    }
    // Each output's five high bits are its level, as 16-bit files store it.
    int level = 0;
    for (int o : outputs)
        EXPECT_EQ(o >> 3, level++);
}

TEST(CubeLevels, ErrorBufferIsSixZeroBytesAPixel)
{
    BYTE *buffer = nullptr;
    ASSERT_EQ(CubeBuildLevels(&buffer, 10, nullptr, 6), 0);
    for (int i = 0; i < 60; i++)
        EXPECT_EQ(buffer[i], 0);
    MemFree(buffer);
}

struct DiffuseCase {
    const char *name;
    std::vector<std::vector<int>> rows;  // one channel per pixel
    std::vector<std::vector<int>> out;
    std::vector<int> below;  // the error buffer after the last row
};

// Six levels, one channel, worked by hand from the rule: a = (below + 3 e
// of the left value) / 8 truncated toward zero, below = 2 e(left) + 3 e.
TEST(CubeDiffuse, RowsMatchTheRuleWorkedByHand)
{
    const DiffuseCase cases[] = {
        {"row pair", {{30, 30, 30}, {30, 30, 30}}, {{51, 0, 51}, {0, 51, 51}}, {69, 19, -87}},
        {"clamped above", {{229, 255}}, {{204, 255}}, {75, 77}},
        {"clamped below", {{26, 0}}, {{51, 0}}, {-75, -77}},
    };
    for (const DiffuseCase &c : cases) {
        SCOPED_TRACE(c.name);
        DWORD width = (DWORD)c.rows[0].size();
        BYTE *buffer = nullptr;
        ASSERT_EQ(CubeBuildLevels(&buffer, width, nullptr, 6), 0);
        for (size_t r = 0; r < c.rows.size(); r++) {
            std::vector<BYTE> row(c.rows[r].begin(), c.rows[r].end());
            CubeDiffuseRow(row.data(), buffer, width, nullptr, 1);
            EXPECT_EQ(std::vector<int>(row.begin(), row.end()), c.out[r]) << "row " << r;
        }
        const SHORT *below = (const SHORT *)buffer;
        EXPECT_EQ(std::vector<int>(below, below + width), c.below);
        MemFree(buffer);
    }
}

// Four channels: blue, green and red each diffuse as a row of their own
// and the alpha byte stays as it was.
TEST(CubeDiffuse, ColourChannelsAreIndependentAndAlphaIsLeft)
{
    const DWORD width = 23, height = 4;
    std::vector<BYTE> pixels(width * height * 4);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = (BYTE)(i * 37 + i / 7);
    std::vector<BYTE> diffused = pixels;
    BYTE *buffer = nullptr;
    ASSERT_EQ(CubeBuildLevels(&buffer, width, nullptr, 32), 0);
    for (DWORD y = 0; y < height; y++)
        CubeDiffuseRow(&diffused[y * width * 4], buffer, width, nullptr, 4);
    MemFree(buffer);
    for (int c = 0; c < 3; c++) {
        ASSERT_EQ(CubeBuildLevels(&buffer, width, nullptr, 32), 0);
        for (DWORD y = 0; y < height; y++) {
            std::vector<BYTE> single(width);
            for (DWORD x = 0; x < width; x++)
                single[x] = pixels[(y * width + x) * 4 + c];
            CubeDiffuseRow(single.data(), buffer, width, nullptr, 1);
            for (DWORD x = 0; x < width; x++)
                EXPECT_EQ(diffused[(y * width + x) * 4 + c], single[x]) << "channel " << c << " at " << x << "," << y;
        }
        MemFree(buffer);
    }
    for (size_t i = 3; i < pixels.size(); i += 4)
        EXPECT_EQ(diffused[i], pixels[i]);
}

TEST(CubeDiffuse, CallersOwnTableIsUsed)
{
    // Everything below 128 goes to 0, the rest to 255, without error.
    std::vector<WORD> table(512);
    for (int v = 0; v < 256; v++)
        table[v * 2] = v < 128 ? 0 : 255;
    BYTE *buffer = nullptr;
    ASSERT_EQ(CubeBuildLevels(&buffer, 3, nullptr, 6), 0);
    BYTE row[3] = {100, 127, 128};
    CubeDiffuseRow(row, buffer, 3, table.data(), 1);
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[2], 255);
    MemFree(buffer);
}

std::vector<BYTE> Grey(BYTE v, DWORD count)
{
    std::vector<BYTE> row(count * 4, v);
    for (DWORD i = 0; i < count; i++)
        row[i * 4 + 3] = 0;
    return row;
}

// Grey 25 is level 0 with remainder 25: a pixel goes to level 1 (index 43)
// where the threshold is below 25.
std::string DitherPattern(BYTE v, DWORD count, POINT phase)
{
    std::vector<BYTE> row = Grey(v, count);
    CubeDitherRow(row.data(), count, phase);
    std::string s;
    for (DWORD i = 0; i < count; i++)
        s += row[i] == 43 ? '1' : row[i] == 0 ? '0' : '?';
    return s;
}

TEST(CubeDither, ThresholdFollowsThePhase)
{
    CubeInitDither();
    // Thresholds along y = 0: 0 34 38 22 2 37 40 24 2 37 40 24 1 36 39 23.
    EXPECT_EQ(DitherPattern(25, 16, {0, 0}), "1001100110011001");
    EXPECT_EQ(DitherPattern(25, 16, {3, 0}), "1100110011001100");
    EXPECT_EQ(DitherPattern(25, 4, {-13, 16}), "1100");
    // Down x = 0 the thresholds read 0 44 9 41 3 46 12 43 1 44 10 41 3 46 12 43.
    std::string column;
    for (int y = 0; y < 16; y++)
        column += DitherPattern(25, 1, {16, y});
    EXPECT_EQ(column, "1010101010101010");
    int raised = 0;
    for (int y = 0; y < 16; y++)
        for (char c : DitherPattern(25, 16, {0, y}))
            raised += c == '1';
    EXPECT_EQ(raised, 126);
}

TEST(CubeDither, CubeColoursMapToTheirIndexAndThePaletteGivesThemBack)
{
    CubeInitDither();
    std::vector<BYTE> row(216 * 4);
    for (int i = 0; i < 216; i++) {
        row[i * 4] = (BYTE)(i / 36 * 51);
        row[i * 4 + 1] = (BYTE)(i / 6 % 6 * 51);
        row[i * 4 + 2] = (BYTE)(i % 6 * 51);
        row[i * 4 + 3] = 77;
    }
    std::vector<BYTE> mapped = row;
    std::vector<RGBQUAD> palette(216);
    CubeBuildPalette(palette.data());
    for (int phase = 0; phase < 16; phase += 5) {
        std::vector<BYTE> dithered = row;
        CubeDitherRow(dithered.data(), 216, {phase, phase * 3});
        for (int i = 0; i < 216; i++)
            ASSERT_EQ(dithered[i], i) << "phase " << phase;
    }
    BYTE *buffer = nullptr;
    ASSERT_EQ(CubeBuildLevels(&buffer, 216, nullptr, 6), 0);
    MemFree(buffer);
    CubeMapRow(mapped.data(), 216);
    for (int i = 0; i < 216; i++) {
        ASSERT_EQ(mapped[i], i);
        EXPECT_EQ(palette[i].rgbBlue, row[i * 4]);
        EXPECT_EQ(palette[i].rgbGreen, row[i * 4 + 1]);
        EXPECT_EQ(palette[i].rgbRed, row[i * 4 + 2]);
        EXPECT_EQ(palette[i].rgbReserved, 0);
    }
}

TEST(CubeMap, DiffusedRowMapsToTheIndicesOfItsValues)
{
    const DWORD width = 40;
    std::vector<BYTE> row(width * 4);
    for (DWORD i = 0; i < row.size(); i++)
        row[i] = (BYTE)(i * 11);
    BYTE *buffer = nullptr;
    ASSERT_EQ(CubeBuildLevels(&buffer, width, nullptr, 6), 0);
    CubeDiffuseRow(row.data(), buffer, width, nullptr, 4);
    MemFree(buffer);
    std::vector<BYTE> levels = row;
    CubeMapRow(row.data(), width);
    for (DWORD i = 0; i < width; i++) {
        const BYTE *p = &levels[i * 4];
        EXPECT_EQ(row[i], p[0] / 51 * 36 + p[1] / 51 * 6 + p[2] / 51) << i;
    }
}

// Each thread's tables are its own: one thread's ordered dither and two
// others' diffusion to 6 and 32 levels, all built before any is used.
TEST(CubeThreads, TablesBuiltAtOnceStayWithTheirThread)
{
    std::mutex m;
    std::condition_variable cv;
    int built = 0;
    auto wait = [&] {
        std::unique_lock<std::mutex> lock(m);
        if (++built == 3)
            cv.notify_all();
        else
            cv.wait(lock, [&] { return built == 3; });
    };
    std::string pattern;
    std::vector<int> outs[2], indices[2];
    std::thread ditherer([&] {
        CubeInitDither();
        wait();
        pattern = DitherPattern(25, 16, {0, 0});
    });
    auto diffuser = [&](int k, int levels) {
        BYTE *buffer = nullptr;
        ASSERT_EQ(CubeBuildLevels(&buffer, 1, nullptr, levels), 0);
        wait();
        for (int v = 0; v < 256; v++) {
            memset(buffer, 0, 6);
            BYTE px[4] = {0, 0, (BYTE)v, 0};
            CubeDiffuseRow(px, buffer, 1, nullptr, 4);
            outs[k].push_back(px[2]);
            CubeMapRow(px, 1);  // red alone: the index is its level
            indices[k].push_back(px[0]);
        }
        MemFree(buffer);
    };
    std::thread six(diffuser, 0, 6), thirtyTwo(diffuser, 1, 32);
    ditherer.join();
    six.join();
    thirtyTwo.join();
    EXPECT_EQ(pattern, "1001100110011001");
    std::vector<WORD> t6 = BuildTable(6), t32 = BuildTable(32);
    ASSERT_EQ(outs[0].size(), 256u);
    ASSERT_EQ(outs[1].size(), 256u);
    for (int v = 0; v < 256; v++) {
        EXPECT_EQ(outs[0][v], Out(t6, v)) << v;
        EXPECT_EQ(outs[1][v], Out(t32, v)) << v;
        EXPECT_EQ(indices[0][v], Out(t6, v) / 51) << v;
        EXPECT_EQ(indices[1][v], Out(t32, v) >> 3) << v;
    }
}

} // namespace
