#pragma once

// What keeps cairo's rasterising of a mesh pattern in bounds: cairo skips the patches that lie off
// the target and splits the others until each step is under a pixel, so its time grows with how
// far a patch stretches across the target and how much of the target it covers.

#include <cairo.h>

namespace graphics::glimrel {

// Raises IllegalArgumentException (as a JavaThrowable) when the pattern is a mesh that would take
// cairo's rasteriser more than 2^28 units of work (about a pixel written each, over a second) to
// draw on the context's whole target in the context's current user space, counted as
// MeshRasterWork does, or whose splits would nest deeper than cairo can go, or with a point at no
// finite place on the device. cairo keeps a source in the user space of the moment it is set, so
// this holds for every later drawing with it. Other patterns, meshes in error and contexts in error
// pass.
void checkMeshDrawingWork(cairo_t* context, cairo_pattern_t* pattern);

// Raises IllegalStateException when a context holds the mesh (as its source, or in a saved state):
// a patch added now would be drawn unchecked.
void checkMeshNotInUse(cairo_pattern_t* mesh);

}  // namespace graphics::glimrel
