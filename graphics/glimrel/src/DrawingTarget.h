#pragma once

// The state of the surface a drawing context draws on, as far as cairo tells it.

#include <cairo.h>

namespace graphics::glimrel {

// The target surface's status before anything is drawn on it. A surface that was finished (an
// image surface that Java disposed while a context still holds it) reports so only once something
// asks it to draw, and cairo's text calls draw nothing on it without an error on the context. Asking
// whether the surface takes text asks it that without drawing, and records "the target surface has
// been finished" as the surface's status.
inline cairo_status_t drawingTargetStatus(cairo_t* context) {
    cairo_surface_t* target = cairo_get_target(context);
    cairo_surface_has_show_text_glyphs(target);
    return cairo_surface_status(target);
}

}  // namespace graphics::glimrel
