#pragma once

// The state of the surface a drawing context draws on, as far as cairo tells it.

#include <cairo.h>

namespace graphics::glimrel {

// The target surface's status, asked before drawing on it. A finished surface (an image surface
// that Java disposed while a context still holds it) says so only when it is used, and cairo's text
// calls then draw nothing without putting the context in error. Whether the surface takes text is
// such a use that draws nothing: on a finished surface it records "the target surface has been
// finished" as the surface's status.
inline cairo_status_t drawingTargetStatus(cairo_t* context) {
    cairo_surface_t* target = cairo_get_target(context);
    cairo_surface_has_show_text_glyphs(target);
    return cairo_surface_status(target);
}

}  // namespace graphics::glimrel
