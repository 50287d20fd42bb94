#include "LcdCoverageBlend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace graphics::glimrel {

namespace {

constexpr double kInt64Limit = 4611686018427387904.0;  // 2^62

uint32_t quantise(double value, double levels, uint32_t most) {
    double const scaled = value * levels;
    if (!(scaled >= 1))  // below one level, or NaN
        return 0;
    if (scaled >= most)
        return most;
    return static_cast<uint32_t>(scaled);
}

// The seven coverage bytes from index first on, the byte at first lowest. One unaligned load where
// the row has room for eight bytes; byte by byte at the row's end, where indices past the mask's
// width read as 0.
uint64_t coverageWindow(unsigned char const* row, int64_t first, int64_t width) {
    uint64_t window = 0;
    if (first + 8 <= width) {
        std::memcpy(&window, row + first, 8);
        return window & 0x00FFFFFFFFFFFFFFull;
    }
    for (int64_t i = 6; i >= 0; --i)
        window = window << 8 | (first + i < width ? row[first + i] : 0u);
    return window;
}

uint32_t tap(uint64_t window, int index) { return static_cast<uint32_t>(window >> (8 * index)) & 0xFFu; }

uint32_t stripeCoverage(uint64_t window, int centre, LcdInk const& ink) {
    uint32_t const sum = ink.outer * (tap(window, centre - 2) + tap(window, centre + 2)) +
                         ink.side * (tap(window, centre - 1) + tap(window, centre + 1)) +
                         ink.centre * tap(window, centre);
    return std::min(sum >> 16, 256u);
}

unsigned char blended(unsigned char byte, uint32_t coverage, uint32_t colour) {
    return static_cast<unsigned char>((byte * (256 - coverage) + coverage * colour) >> 8);
}

}  // namespace

int64_t truncToInt64(double value) {
    if (!(value > -kInt64Limit))  // below the range, or NaN
        return std::isnan(value) ? 0 : static_cast<int64_t>(-kInt64Limit);
    if (value > kInt64Limit)
        return static_cast<int64_t>(kInt64Limit);
    return static_cast<int64_t>(value);
}

LcdInk quantiseLcdInk(double red, double green, double blue, double alpha, int scale) {
    uint32_t const a = quantise(alpha, 256, 256);
    bool const unscaled = scale == 1;
    return LcdInk{quantise(red, 255, 255),   quantise(green, 255, 255),      quantise(blue, 255, 255),
                  32 * a,                    (unscaled ? 76u : 56u) * a,     (unscaled ? 100u : 80u) * a};
}

void blendLcdBlock(LcdCoverageMask const& mask, LcdBlock const& block, LcdTargetPixels const& target,
                   LcdInk const& ink) {
    if (ink.outer == 0)  // alpha 0: every coverage is 0
        return;
    for (int64_t y = block.yBegin; y < block.yEnd; ++y) {
        int64_t const ty = truncToInt64(target.y0 + static_cast<double>(y));
        int64_t const r = truncToInt64(static_cast<double>(y) - block.top);
        if (ty < 0 || ty >= target.height || r < 0 || r >= mask.rows)
            continue;
        unsigned char const* coverageRow = mask.data + r * mask.stride;
        unsigned char* targetRow = target.data + ty * target.stride;
        for (int64_t x = block.xBegin; x < block.xEnd; ++x) {
            uint64_t const window = coverageWindow(coverageRow, 1 + 3 * (x - block.xs), mask.width);
            if (window == 0)
                continue;
            int64_t const tx = truncToInt64(target.x0 + static_cast<double>(x));
            if (tx < 0 || tx >= target.width)
                continue;
            uint32_t const cR = stripeCoverage(window, 2, ink);
            uint32_t const cG = stripeCoverage(window, 3, ink);
            uint32_t const cB = stripeCoverage(window, 4, ink);
            if ((cR | cG | cB) == 0)
                continue;
            unsigned char* pixel = targetRow + 4 * tx;
            pixel[0] = blended(pixel[0], cB, ink.blue);
            pixel[1] = blended(pixel[1], cG, ink.green);
            pixel[2] = blended(pixel[2], cR, ink.red);
        }
    }
}

}  // namespace graphics::glimrel
