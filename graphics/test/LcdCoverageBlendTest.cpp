// The blend against the formula it implements, written out pixel by pixel, on random masks, blocks,
// translations and colours; and the quantisation of colour and alpha.

#include "LcdCoverageBlend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using graphics::glimrel::blendLcdBlock;
using graphics::glimrel::LcdBlock;
using graphics::glimrel::LcdCoverageMask;
using graphics::glimrel::LcdTargetPixels;
using graphics::glimrel::quantiseLcdInk;

constexpr int64_t kMaskWidth = 15360;

struct Colour {
    double red, green, blue, alpha;
};

long levels(double value, double scale, long most) {
    return std::clamp(static_cast<long>(std::trunc(value * scale)), 0L, most);
}

// Every pixel of the block on its own, reading each coverage byte by index.
void blendByFormula(std::vector<unsigned char> const& mask, int64_t maskRows, LcdBlock const& block,
                    std::vector<unsigned char>& target, LcdTargetPixels const& geometry, Colour colour, int scale) {
    long const R = levels(colour.red, 255, 255), G = levels(colour.green, 255, 255),
               B = levels(colour.blue, 255, 255), Alpha = levels(colour.alpha, 256, 256);
    long const outer = 32 * Alpha, side = (scale == 1 ? 76 : 56) * Alpha, centre = (scale == 1 ? 100 : 80) * Alpha;
    for (int64_t Y = block.yBegin; Y < block.yEnd; ++Y) {
        for (int64_t X = block.xBegin; X < block.xEnd; ++X) {
            auto const tx = static_cast<int64_t>(std::trunc(geometry.x0 + X));
            auto const ty = static_cast<int64_t>(std::trunc(geometry.y0 + Y));
            if (tx < 0 || ty < 0 || tx >= geometry.width || ty >= geometry.height)
                continue;
            auto const r = static_cast<int64_t>(std::trunc(Y - block.top));
            ASSERT_TRUE(r >= 0 && r < maskRows);
            int64_t const b = 1 + 3 * (X - block.xs);
            long p[7];
            for (int i = 0; i < 7; ++i)
                p[i] = b + i < kMaskWidth ? mask[r * kMaskWidth + b + i] : 0;
            long const cR = std::min((outer * (p[0] + p[4]) + side * (p[1] + p[3]) + centre * p[2]) >> 16, 256L);
            long const cG = std::min((outer * (p[1] + p[5]) + side * (p[2] + p[4]) + centre * p[3]) >> 16, 256L);
            long const cB = std::min((outer * (p[2] + p[6]) + side * (p[3] + p[5]) + centre * p[4]) >> 16, 256L);
            if (cR == 0 && cG == 0 && cB == 0)
                continue;
            unsigned char* pixel = &target[ty * geometry.stride + 4 * tx];
            pixel[2] = static_cast<unsigned char>((pixel[2] * (256 - cR) + cR * R) >> 8);
            pixel[1] = static_cast<unsigned char>((pixel[1] * (256 - cG) + cG * G) >> 8);
            pixel[0] = static_cast<unsigned char>((pixel[0] * (256 - cB) + cB * B) >> 8);
        }
    }
}

// Mostly empty rows with runs of ink, some of them full, as rendered text leaves them; the last
// subpixels of each row inked more often, where the blend reads past the mask's width.
std::vector<unsigned char> randomMask(std::mt19937& random, int64_t rows) {
    std::vector<unsigned char> mask(static_cast<size_t>(rows * kMaskWidth));
    std::uniform_int_distribution<int64_t> start(0, kMaskWidth - 1), length(1, 40), byte(0, 255), coin(0, 3);
    for (int64_t row = 0; row < rows; ++row) {
        for (int run = 0; run < 60; ++run) {
            int64_t const first = run < 4 ? kMaskWidth - 1 - coin(random) * 3 : start(random);
            bool const full = coin(random) == 0;
            for (int64_t i = first, end = std::min(first + length(random), kMaskWidth); i < end; ++i)
                mask[row * kMaskWidth + i] = static_cast<unsigned char>(full ? 255 : byte(random));
        }
    }
    return mask;
}

// The horizontal translation: fractional, whole (the usual case), or just below one, whose sums
// with columns from 16 on round up to the next whole number, so that one pixel is skipped in the
// middle of a row.
double translation(std::mt19937& random, int round) {
    std::uniform_real_distribution<double> offset(-6, 6);
    switch (round % 3) {
    case 0:
        return offset(random);
    case 1:
        return std::trunc(offset(random));
    default:
        return 1.0 - std::ldexp(1.0, -50);
    }
}

TEST(LcdCoverageBlend, MatchesTheFormulaOnRandomMasksAndBlocks) {
    std::mt19937 random(20261216);
    constexpr int64_t kRows = 24;
    std::vector<unsigned char> const mask = randomMask(random, kRows);
    LcdCoverageMask const coverage{mask.data(), kMaskWidth, kRows, kMaskWidth};
    std::uniform_real_distribution<double> unit(0, 1), colour(-0.2, 1.3), offset(-6, 6);
    std::uniform_int_distribution<int64_t> smallSize(0, 120), rowCount(0, kRows);

    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // Every fourth block as wide as the mask allows, the others small; the target smaller
        // than some blocks and offset from them, so that pixels fall off every side.
        bool const widest = round % 4 == 0;
        int64_t const columns = widest ? kMaskWidth / 3 : smallSize(random);
        int64_t const width = widest ? 5130 : 1 + smallSize(random), height = 1 + smallSize(random) % 40;
        LcdTargetPixels const geometry{nullptr, width, height, 4 * width + 4 * (round % 3), translation(random, round / 4),
                                       offset(random)};
        double const top = offset(random) + 10 * unit(random);
        int64_t const rows = rowCount(random);
        auto const xs = static_cast<int64_t>(std::trunc(offset(random) * 3));
        auto const yt = static_cast<int64_t>(std::trunc(top));
        auto const ye = static_cast<int64_t>(std::trunc(top + rows));
        // A random clip inside the block.
        std::uniform_int_distribution<int64_t> cut(0, 3);
        LcdBlock const block{xs, xs + cut(random), std::max(xs, xs + columns - cut(random)), yt + cut(random) % 2,
                             std::max(yt, ye - cut(random) % 2), top};
        Colour const ink{colour(random), colour(random), colour(random), round % 10 == 0 ? 0.0 : colour(random)};
        int const scale = 1 + round % 2;

        std::vector<unsigned char> expected(static_cast<size_t>(geometry.stride * height));
        for (auto& byte : expected)
            byte = static_cast<unsigned char>(random());
        std::vector<unsigned char> actual = expected;
        blendByFormula(mask, kRows, block, expected, geometry, ink, scale);
        LcdTargetPixels target = geometry;
        target.data = actual.data();
        blendLcdBlock(coverage, block, target, quantiseLcdInk(ink.red, ink.green, ink.blue, ink.alpha, scale));
        ASSERT_EQ(expected, actual);
    }
}

TEST(LcdCoverageBlend, QuantisesColourAndAlphaByTruncatingAndClamping) {
    struct Case {
        char const* name;
        double value;
        uint32_t colourLevel;
        uint32_t alphaLevel;
    };
    double const nan = std::numeric_limits<double>::quiet_NaN();
    Case const cases[] = {
        {"one", 1.0, 255, 256},          {"just below one", 0.999, 254, 255}, {"half", 0.5, 127, 128},
        {"above one", 1.5, 255, 256},    {"zero", 0.0, 0, 0},                 {"below zero", -0.5, 0, 0},
        {"NaN", nan, 0, 0},              {"infinite", 1.0 / 0.0, 255, 256},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const ink = quantiseLcdInk(c.value, 0, 0, c.value, 2);
        EXPECT_EQ(c.colourLevel, ink.red);
        EXPECT_EQ(c.alphaLevel, ink.alpha);
    }
    // The wider filter at scale 1, the one that sums to one at every other scale.
    auto const unscaled = quantiseLcdInk(0, 0, 0, 1, 1), scaled = quantiseLcdInk(0, 0, 0, 1, 3);
    EXPECT_EQ((std::vector<uint32_t>{32, 76, 100}),
              (std::vector<uint32_t>{unscaled.outer, unscaled.side, unscaled.centre}));
    EXPECT_EQ((std::vector<uint32_t>{32, 56, 80}),
              (std::vector<uint32_t>{scaled.outer, scaled.side, scaled.centre}));
}

}  // namespace
