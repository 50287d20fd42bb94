#pragma once

// The integer half of LCD subpixel text: a coverage mask three times wider than the target is
// filtered across the red, green and blue stripes of each target pixel, and the colour is blended
// into the target's 32-bit pixels (blue, green, red, alpha in memory) by that coverage.

#include <cstdint>

namespace graphics::glimrel {

// Coverage bytes, one per subpixel. Indices at or beyond width read as 0.
struct LcdCoverageMask {
    unsigned char const* data;
    int64_t width;
    int64_t rows;
    int64_t stride;
};

// The target's pixels and the translation of the drawing context's matrix, which maps block
// coordinates to pixels.
struct LcdTargetPixels {
    unsigned char* data;
    int64_t width;
    int64_t height;
    int64_t stride;
    double x0;
    double y0;
};

// The block after clipping: columns [xBegin, xEnd) and rows [yBegin, yEnd). Column xs takes the
// mask's subpixels from 1 on; row Y takes mask row trunc(Y - top).
struct LcdBlock {
    int64_t xs;
    int64_t xBegin;
    int64_t xEnd;
    int64_t yBegin;
    int64_t yEnd;
    double top;
};

// The colour as 0...255 per component, the alpha as 0...256, and the filter's weights: outer at
// ±2 subpixels, side at ±1, centre on the stripe's own subpixel. Each tap's weight is its weight
// here times the alpha.
struct LcdInk {
    uint32_t red;
    uint32_t green;
    uint32_t blue;
    uint32_t alpha;
    uint32_t outer;
    uint32_t side;
    uint32_t centre;
};

// Components are truncated and clamped (a NaN counts as 0). At scale 1 the taps sum to more than
// one, so full ink saturates; at other scales they sum to exactly one.
LcdInk quantiseLcdInk(double red, double green, double blue, double alpha, int scale);

// One pass over the block, a row at a time, eight pixels per step where the processor has AVX2 and
// the columns land on consecutive pixels. Pixels whose seven subpixels are all 0 keep their value,
// and so does every alpha byte; pixels outside the target are not touched.
void blendLcdBlock(LcdCoverageMask const& mask, LcdBlock const& block, LcdTargetPixels const& target,
                   LcdInk const& ink);

// trunc(value) clamped to ±2^62, so that sums of a few such values and a block size cannot
// overflow; a NaN gives 0.
int64_t truncToInt64(double value);

}  // namespace graphics::glimrel
