#pragma once

// One line of LCD subpixel text into the image surface behind a drawing context: cairo renders the
// text three times wider as coverage into a scratch kept per thread, and the coverage is filtered
// and blended into the target's pixels (LcdCoverageBlend).

#include <cairo.h>

namespace graphics::glimrel {

// Draws text (UTF-8) at (x, y) in the colour, at the device scale (1 or more). A context without a
// scaled font draws with cairo's own text instead and keeps that colour as its source; otherwise the
// context's source, path and current point are left as they were. Only ARGB32 and RGB24 image
// targets are drawn on; other targets are left alone. A context in error is left alone too (its
// status is for the caller to report). Returns the error that kept the text from being drawn
// besides the context's own: a target surface in error or finished, a scale below 1
// (CAIRO_STATUS_INVALID_MATRIX), a scaled font in error, or a scratch that could not be made or
// broke while rendering (made afresh on the next call).
cairo_status_t drawLcdText(cairo_t* context, char const* text, int scale, double x, double y, double red,
                           double green, double blue, double alpha);

}  // namespace graphics::glimrel
