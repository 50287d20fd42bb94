#include "LcdCoverageBlend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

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

// The first column from which every later column up to end lands one pixel right of the one
// before, as a run of pixels blended together needs; end when the translation's rounding breaks
// that. Columns landing on pixel 0 are left out: a sum between -1 and 0 truncates there too.
int64_t firstConsecutiveColumn(LcdTargetPixels const& target, int64_t begin, int64_t end) {
    int64_t const first = firstColumnFrom(target, begin, end, 1);
    // A whole translation below 2^52 adds to columns below 2^52 without rounding.
    constexpr double kExact = 4503599627370496.0;  // 2^52
    if (target.x0 == std::trunc(target.x0) && std::fabs(target.x0) < kExact && first > -kExact && end < kExact)
        return first;
    int64_t const column = targetColumn(target, first);
    for (int64_t x = first + 1; x < end; ++x) {
        if (targetColumn(target, x) != column + (x - first))
            return end;
    }
    return first;
}

// How many block columns to pass over after a window whose subpixels from first to before
// inked are all 0: up to the first column whose window reaches inked, and at least one.
int64_t columnsBefore(int64_t inked, int64_t first) { return std::max<int64_t>(1, (inked - first - 6 + 2) / 3); }

// What every column of one row needs.
struct CoverageRow {
    unsigned char const* data;
    int64_t width;    // indices at or beyond it read as 0
    int64_t readEnd;  // one past the last subpixel that the block's last column reads
    int64_t xs;       // the column whose window starts at subpixel 1
};

int64_t firstSubpixel(CoverageRow const& row, int64_t x) { return 1 + 3 * (x - row.xs); }

// Columns [x, end), one pixel at a time; each column's pixel is found from the translation.
void blendColumns(CoverageRow const& row, int64_t x, int64_t end, unsigned char* targetRow, double x0,
                  PixelBlender const& blender) {
    while (x < end) {
        int64_t const first = firstSubpixel(row, x);
        uint64_t const window = coverageWindow(row.data, first, row.width);
        if (window != 0) {
            // Inside the block's target columns the sum lies between -1 and the target's width.
            blender.blend(window, targetRow + 4 * static_cast<int64_t>(x0 + static_cast<double>(x)));
            ++x;
        } else {
            x += columnsBefore(nextInked(row.data, first + 7, row.readEnd), first);
        }
    }
}

#define VEXMAR_AVX2 __attribute__((target("avx2"), always_inline)) inline

// The three weighted taps of each 16-bit lane's stripe, summed and scaled by the alpha.
struct EightPixelInk {
    __m256i outerWeight, sideWeight, centreWeight, alpha, full, colour;
};

VEXMAR_AVX2 __m256i stripeCoverage(__m256i bytes, __m256i outerTaps, __m256i sideTaps, __m256i centreTaps,
                                   EightPixelInk const& ink) {
    __m256i sum = _mm256_maddubs_epi16(_mm256_shuffle_epi8(bytes, outerTaps), ink.outerWeight);
    sum = _mm256_add_epi16(sum, _mm256_maddubs_epi16(_mm256_shuffle_epi8(bytes, sideTaps), ink.sideWeight));
    sum = _mm256_add_epi16(sum, _mm256_maddubs_epi16(_mm256_shuffle_epi8(bytes, centreTaps), ink.centreWeight));
    return _mm256_min_epi16(_mm256_mulhi_epu16(sum, ink.alpha), ink.full);
}

VEXMAR_AVX2 __m256i mixStripes(__m256i target, __m256i coverage, EightPixelInk const& ink) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(target, _mm256_sub_epi16(ink.full, coverage)),
                                              _mm256_mullo_epi16(coverage, ink.colour)),
                             8);
}

// Eight pixels per step in 16-bit lanes, for columns [x, end) that land on consecutive pixels from
// pixels on: the same sums as PixelBlender, each 128-bit half taking four pixels from the 16
// coverage bytes that their windows span. A step needs the 28 bytes of its windows inside the
// row; returns the first column it did not blend, from which fewer than eight remain or the
// windows would reach past the row.
__attribute__((target("avx2"))) int64_t blendEightAtATime(CoverageRow const& row, int64_t x, int64_t end,
                                                          unsigned char* pixels, LcdInk const& ink) {
    constexpr char Z = -128;  // a shuffle index that gives 0
    // Per pair of 16-bit lanes (blue, green, red, alpha of two pixels), the bytes that the outer,
    // side and centre taps of that stripe read, as (left, right) byte pairs; the alpha lanes read
    // none. Pixel 0's stripes are centred on bytes 4, 3 and 2, pixel 1's on 7, 6 and 5; the second
    // pair of pixels is six bytes on.
#define VEXMAR_TWICE(...) _mm256_setr_epi8(__VA_ARGS__, __VA_ARGS__)
    __m256i const outer01 = VEXMAR_TWICE(2, 6, 1, 5, 0, 4, Z, Z, 5, 9, 4, 8, 3, 7, Z, Z);
    __m256i const side01 = VEXMAR_TWICE(3, 5, 2, 4, 1, 3, Z, Z, 6, 8, 5, 7, 4, 6, Z, Z);
    __m256i const centre01 = VEXMAR_TWICE(4, Z, 3, Z, 2, Z, Z, Z, 7, Z, 6, Z, 5, Z, Z, Z);
    __m256i const outer23 = VEXMAR_TWICE(8, 12, 7, 11, 6, 10, Z, Z, 11, 15, 10, 14, 9, 13, Z, Z);
    __m256i const side23 = VEXMAR_TWICE(9, 11, 8, 10, 7, 9, Z, Z, 12, 14, 11, 13, 10, 12, Z, Z);
    __m256i const centre23 = VEXMAR_TWICE(10, Z, 9, Z, 8, Z, Z, Z, 13, Z, 12, Z, 11, Z, Z, Z);
#undef VEXMAR_TWICE
    auto const blue = static_cast<short>(ink.blue), green = static_cast<short>(ink.green),
               red = static_cast<short>(ink.red);
    EightPixelInk const weights{
        _mm256_set1_epi8(static_cast<char>(ink.outer / 4)),
        _mm256_set1_epi8(static_cast<char>(ink.side / 4)),
        _mm256_set1_epi8(static_cast<char>(ink.centre / 4)),
        _mm256_set1_epi16(static_cast<short>(4 * ink.alpha)),
        _mm256_set1_epi16(256),
        _mm256_setr_epi16(blue, green, red, 0, blue, green, red, 0, blue, green, red, 0, blue, green, red, 0)};
    __m256i const zero = _mm256_setzero_si256();

    int64_t const start = x;
    while (end - x >= 8) {
        int64_t const first = firstSubpixel(row, x);
        if (first + 28 > row.width)
            break;
        __m256i const bytes = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<__m128i const*>(row.data + first))),
            _mm_loadu_si128(reinterpret_cast<__m128i const*>(row.data + first + 12)), 1);
        if (_mm256_testz_si256(bytes, bytes)) {
            x += std::max<int64_t>(8, columnsBefore(nextInked(row.data, first + 28, row.readEnd), first));
            continue;
        }
        unsigned char* target = pixels + 4 * (x - start);
        __m256i const before = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(target));
        // Pixels 0, 1 and 4, 5 of the eight; then 2, 3 and 6, 7: the lanes that unpacking gives.
        __m256i const mixed01 = mixStripes(_mm256_unpacklo_epi8(before, zero),
                                           stripeCoverage(bytes, outer01, side01, centre01, weights), weights);
        __m256i const mixed23 = mixStripes(_mm256_unpackhi_epi8(before, zero),
                                           stripeCoverage(bytes, outer23, side23, centre23, weights), weights);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target), _mm256_packus_epi16(mixed01, mixed23));
        x += 8;
    }
    return std::min(x, end);
}

// Read while the library is loaded, possibly before libgcc's own constructor has looked at the
// processor.
bool hasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool const kHasAvx2 = hasAvx2();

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
    // The columns that land inside the target, found once for every row; the rows' pixel runs
    // start at the first of them that lands right of the one before. Copies of the fields the
    // loop reads, which its byte writes could otherwise alias.
    int64_t const xBegin = firstColumnFrom(target, block.xBegin, block.xEnd, 0);
    int64_t const xEnd = firstColumnFrom(target, xBegin, block.xEnd, target.width);
    int64_t const runBegin = kHasAvx2 ? firstConsecutiveColumn(target, xBegin, xEnd) : xEnd;
    int64_t const runPixel = runBegin < xEnd ? targetColumn(target, runBegin) : 0;
    double const x0 = target.x0;
    CoverageRow row{nullptr, mask.width, std::min(mask.width, 3 * (xEnd - block.xs) + 5), block.xs};
    for (int64_t y = block.yBegin; y < block.yEnd; ++y) {
        int64_t const ty = truncToInt64(target.y0 + static_cast<double>(y));
        int64_t const r = truncToInt64(static_cast<double>(y) - block.top);
        if (ty < 0 || ty >= target.height || r < 0 || r >= mask.rows)
            continue;
        row.data = mask.data + r * mask.stride;
        unsigned char* targetRow = target.data + ty * target.stride;
        blendColumns(row, xBegin, runBegin, targetRow, x0, blender);
        int64_t x = runBegin;
        if (runBegin < xEnd)
            x = blendEightAtATime(row, runBegin, xEnd, targetRow + 4 * runPixel, ink);
        blendColumns(row, x, xEnd, targetRow, x0, blender);
    }
}

}  // namespace graphics::glimrel
