#include "LcdCoverageBlend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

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

// The filter and blend of one pixel in 16-bit lanes, red, green and blue side by side. With the
// weights divided by 4 (all of them are multiples of 4) the weighted sum stays below 2^15, and
// the high half of its product with 4 × alpha is exactly (sum × alpha) >> 16. The blend's two
// products sum to at most 255 × 256, so they too fit a lane.
class PixelBlender {
public:
    explicit PixelBlender(LcdInk const& ink)
        : mOuter(_mm_set1_epi16(static_cast<short>(ink.outer / 4))),
          mSide(_mm_set1_epi16(static_cast<short>(ink.side / 4))),
          mCentre(_mm_set1_epi16(static_cast<short>(ink.centre / 4))),
          mAlpha(_mm_set1_epi16(static_cast<short>(4 * ink.alpha))),
          mFull(_mm_set1_epi16(256)),
          mColour(_mm_setr_epi16(static_cast<short>(ink.blue), static_cast<short>(ink.green),
                                 static_cast<short>(ink.red), 0, 0, 0, 0, 0)),
          mStripes(_mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0)) {}

    // The seven coverage bytes of the window, the first lowest, into the pixel (blue, green, red,
    // alpha in memory). A pixel whose three coverages are 0 is not written.
    void blend(uint64_t window, unsigned char* pixel) const {
        __m128i const zero = _mm_setzero_si128();
        __m128i const p = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(window)), zero);
        // Lane 0 is centred on subpixel 2 (red), lane 1 on 3 (green), lane 2 on 4 (blue).
        __m128i sum = _mm_mullo_epi16(mOuter, _mm_add_epi16(p, _mm_srli_si128(p, 8)));
        sum = _mm_add_epi16(sum, _mm_mullo_epi16(mSide, _mm_add_epi16(_mm_srli_si128(p, 2), _mm_srli_si128(p, 6))));
        sum = _mm_add_epi16(sum, _mm_mullo_epi16(mCentre, _mm_srli_si128(p, 4)));
        __m128i coverage = _mm_min_epi16(_mm_mulhi_epu16(sum, mAlpha), mFull);
        // Into the pixel's byte order, and none for its alpha.
        coverage = _mm_and_si128(_mm_shufflelo_epi16(coverage, _MM_SHUFFLE(3, 0, 1, 2)), mStripes);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(coverage, zero)) == 0xFFFF)
            return;
        int32_t bytes;
        std::memcpy(&bytes, pixel, 4);
        __m128i const target = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero);
        __m128i const mixed = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(target, _mm_sub_epi16(mFull, coverage)),
                                                           _mm_mullo_epi16(coverage, mColour)),
                                             8);
        bytes = _mm_cvtsi128_si32(_mm_packus_epi16(mixed, zero));
        std::memcpy(pixel, &bytes, 4);
    }

private:
    __m128i mOuter, mSide, mCentre, mAlpha, mFull, mColour, mStripes;
};

// The index of the first nonzero coverage byte in [from, end), or end; eight bytes at a time.
int64_t nextInked(unsigned char const* row, int64_t from, int64_t end) {
    for (; from + 8 <= end; from += 8) {
        uint64_t word;
        std::memcpy(&word, row + from, 8);
        if (word != 0)
            return from + __builtin_ctzll(word) / 8;
    }
    for (; from < end; ++from) {
        if (row[from] != 0)
            return from;
    }
    return end;
}

int64_t targetColumn(LcdTargetPixels const& target, int64_t x) { return truncToInt64(target.x0 + static_cast<double>(x)); }

// The first column from begin on (up to end) whose target column is at least least; target
// columns never decrease from one column to the next.
int64_t firstColumnFrom(LcdTargetPixels const& target, int64_t begin, int64_t end, int64_t least) {
    while (begin < end) {
        int64_t const middle = begin + (end - begin) / 2;
        if (targetColumn(target, middle) >= least)
            end = middle;
        else
            begin = middle + 1;
    }
    return begin;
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
    return LcdInk{quantise(red, 255, 255), quantise(green, 255, 255), quantise(blue, 255, 255), a, 32,
                  unscaled ? 76u : 56u, unscaled ? 100u : 80u};
}

void blendLcdBlock(LcdCoverageMask const& mask, LcdBlock const& block, LcdTargetPixels const& target,
                   LcdInk const& ink) {
    if (ink.alpha == 0)  // every coverage is 0
        return;
    PixelBlender const blender(ink);
    // The columns that land inside the target, found once for every row. Copies of the fields the
    // loop reads, which its byte writes could otherwise alias.
    int64_t const xBegin = firstColumnFrom(target, block.xBegin, block.xEnd, 0);
    int64_t const xEnd = firstColumnFrom(target, xBegin, block.xEnd, target.width);
    int64_t const xs = block.xs, width = mask.width;
    double const x0 = target.x0;
    // One past the last subpixel that the block's last column reads.
    int64_t const readEnd = std::min(width, 3 * (xEnd - xs) + 5);
    for (int64_t y = block.yBegin; y < block.yEnd; ++y) {
        int64_t const ty = truncToInt64(target.y0 + static_cast<double>(y));
        int64_t const r = truncToInt64(static_cast<double>(y) - block.top);
        if (ty < 0 || ty >= target.height || r < 0 || r >= mask.rows)
            continue;
        unsigned char const* coverageRow = mask.data + r * mask.stride;
        unsigned char* targetRow = target.data + ty * target.stride;
        for (int64_t x = xBegin; x < xEnd;) {
            int64_t const first = 1 + 3 * (x - xs);
            uint64_t const window = coverageWindow(coverageRow, first, width);
            if (window != 0) {
                // Inside [xBegin, xEnd) the sum lies between -1 and the target's width.
                blender.blend(window, targetRow + 4 * static_cast<int64_t>(x0 + static_cast<double>(x)));
                ++x;
            } else {
                // On to the first column whose window reaches the next inked subpixel.
                int64_t const inked = nextInked(coverageRow, first + 7, readEnd);
                x += std::max<int64_t>(1, (inked - first - 6 + 2) / 3);
            }
        }
    }
}

}  // namespace graphics::glimrel
