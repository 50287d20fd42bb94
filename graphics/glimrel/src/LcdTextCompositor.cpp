#include "LcdTextCompositor.h"

#include "DrawingTarget.h"
#include "LcdCoverageBlend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace graphics::glimrel {

namespace {

// Each scratch pixel is one subpixel, so the widest block is a third of the scratch's width.
constexpr int kScratchWidth = 15360;
constexpr int kScratchHeight = 256;
constexpr int64_t kWidestBlock = kScratchWidth / 3;
constexpr int64_t kTallestBlock = kScratchHeight;

// The coverage surface and its context of one thread, made at the thread's first text and freed
// when the thread ends. A context that cairo has put into an error state keeps it for good, and
// would stop clearing the mask, so it is replaced before its next use.
class LcdTextScratch {
public:
    LcdTextScratch() = default;
    LcdTextScratch(LcdTextScratch const&) = delete;
    LcdTextScratch& operator=(LcdTextScratch const&) = delete;
    ~LcdTextScratch() {
        dropContext();
        if (mSurface)
            cairo_surface_destroy(mSurface);
    }

    // The context on the scratch, made if missing; null when cairo could not make it.
    cairo_t* open(cairo_status_t& status) {
        if (!mSurface) {
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kScratchWidth, kScratchHeight);
            status = cairo_surface_status(surface);
            if (status == CAIRO_STATUS_SUCCESS && !cairo_image_surface_get_data(surface))
                status = CAIRO_STATUS_NO_MEMORY;
            if (status != CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(surface);
                return nullptr;
            }
            mSurface = surface;
        }
        if (!mContext) {
            cairo_t* context = cairo_create(mSurface);
            status = cairo_status(context);
            if (status != CAIRO_STATUS_SUCCESS) {
                cairo_destroy(context);
                return nullptr;
            }
            mContext = context;
        }
        status = CAIRO_STATUS_SUCCESS;
        return mContext;
    }

    // After each use: a broken context is let go, and its status returned.
    cairo_status_t check() {
        cairo_status_t const status = cairo_status(mContext);
        if (status != CAIRO_STATUS_SUCCESS)
            dropContext();
        return status;
    }

    // The coverage of the rows that the last text cleared.
    LcdCoverageMask mask(int64_t rows) {
        return LcdCoverageMask{cairo_image_surface_get_data(mSurface), kScratchWidth, rows,
                               cairo_image_surface_get_stride(mSurface)};
    }

private:
    void dropContext() {
        if (mContext)
            cairo_destroy(mContext);
        mContext = nullptr;
    }

    cairo_surface_t* mSurface = nullptr;
    cairo_t* mContext = nullptr;
};

thread_local LcdTextScratch tScratch;

// Image surfaces of 32-bit pixels; writing four bytes per pixel into any other format would run
// past its rows.
bool isCompositable(cairo_surface_t* target) {
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE || !cairo_image_surface_get_data(target))
        return false;
    cairo_format_t const format = cairo_image_surface_get_format(target);
    return format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24;
}

int64_t clamped(int64_t value, int64_t low, int64_t high) { return value < low ? low : std::min(value, high); }

// A block size in font units at the scale, bounded by the scratch.
int64_t blockSize(int64_t units, int scale, int64_t most) {
    return units <= 0 ? 0 : std::min(std::min(units, most) * scale, most);
}

void drawWithCairo(cairo_t* context, char const* text, double x, double y, double red, double green,
                   double blue, double alpha) {
    cairo_set_source_rgba(context, red, green, blue, alpha);
    cairo_move_to(context, x, y);
    cairo_show_text(context, text);
}

}  // namespace

cairo_status_t drawLcdText(cairo_t* context, char const* text, int scale, double x, double y, double red,
                           double green, double blue, double alpha) {
    if (cairo_status(context) != CAIRO_STATUS_SUCCESS)
        return CAIRO_STATUS_SUCCESS;
    // A finished target's memory may be the caller's no longer.
    if (cairo_status_t const targetStatus = drawingTargetStatus(context))
        return targetStatus;
    cairo_scaled_font_t* font = cairo_get_scaled_font(context);
    if (!font) {
        drawWithCairo(context, text, x, y, red, green, blue, alpha);
        return CAIRO_STATUS_SUCCESS;
    }
    // Each of these would put the scratch context into an error state for good.
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS)
        return cairo_scaled_font_status(font);
    if (scale < 1)
        return CAIRO_STATUS_INVALID_MATRIX;

    cairo_surface_t* target = cairo_get_target(context);
    cairo_surface_flush(target);
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    if (isCompositable(target) && std::isfinite(x) && std::isfinite(y)) {
        cairo_t* scratch = tScratch.open(status);
        if (scratch) {
            cairo_text_extents_t textExtents;
            cairo_scaled_font_text_extents(font, text, &textExtents);
            cairo_font_extents_t fontExtents;
            cairo_scaled_font_extents(font, &fontExtents);
            double const width = textExtents.x_bearing + textExtents.width;
            double const ascent = fontExtents.ascent;
            int64_t const columns = blockSize(truncToInt64(std::ceil(width) + 1), scale, kWidestBlock);
            int64_t const rows = blockSize(truncToInt64(std::ceil(ascent + fontExtents.descent)), scale, kTallestBlock);

            cairo_save(scratch);
            // Zero coverage over exactly the subpixels the blend reads (the last column reads up to
            // index 3 × columns + 4), in whole scratch pixels so that the edges are cleared fully.
            cairo_set_operator(scratch, CAIRO_OPERATOR_SOURCE);
            cairo_rectangle(scratch, 0, 0, static_cast<double>(std::min<int64_t>(3 * columns + 5, kScratchWidth)),
                            static_cast<double>(rows));
            cairo_set_source_rgba(scratch, 0, 0, 0, 0);
            cairo_fill(scratch);
            // The text three times wider and scale times larger. Added onto zero coverage it gives
            // what the source operator would, on cairo's direct glyph path.
            cairo_scale(scratch, 3.0 * scale, scale);
            cairo_set_scaled_font(scratch, font);
            cairo_set_operator(scratch, CAIRO_OPERATOR_ADD);
            cairo_set_source_rgba(scratch, 1, 1, 1, 1);
            cairo_move_to(scratch, 2.0 / scale, ascent);
            cairo_show_text(scratch, text);
            cairo_restore(scratch);
            status = tScratch.check();

            double x1, y1, x2, y2;
            cairo_clip_extents(context, &x1, &y1, &x2, &y2);
            int64_t const xs = truncToInt64(x - 1);
            double const top = y - scale * ascent;
            LcdBlock block{xs,
                           clamped(xs, truncToInt64(x1), truncToInt64(x2)),
                           clamped(xs + columns, truncToInt64(x1), truncToInt64(x2)),
                           clamped(truncToInt64(top), truncToInt64(y1), truncToInt64(y2)),
                           clamped(truncToInt64(top + rows), truncToInt64(y1), truncToInt64(y2)),
                           top};
            if (status == CAIRO_STATUS_SUCCESS && block.xBegin < block.xEnd && block.yBegin < block.yEnd) {
                cairo_matrix_t matrix;
                cairo_get_matrix(context, &matrix);
                LcdTargetPixels const pixels{cairo_image_surface_get_data(target),
                                             cairo_image_surface_get_width(target),
                                             cairo_image_surface_get_height(target),
                                             cairo_image_surface_get_stride(target),
                                             matrix.x0,
                                             matrix.y0};
                blendLcdBlock(tScratch.mask(rows), block, pixels, quantiseLcdInk(red, green, blue, alpha, scale));
            }
        }
    }
    cairo_surface_mark_dirty(target);
    return status;
}

}  // namespace graphics::glimrel
