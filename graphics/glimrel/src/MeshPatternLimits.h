#pragma once

// What keeps cairo's rasterising of a mesh pattern short: cairo splits a patch into curves until
// each step is under a pixel, over the whole patch, so its time grows with the patch's reach on the
// device (about 0.1 s at 2^16 device units, and practically for ever at 1e8).

#include <cairo.h>

namespace graphics::glimrel {

// Raises IllegalArgumentException (as a JavaThrowable) when the pattern is a mesh with a point that
// the context's current matrix puts more than 2^16 device units from the origin, or at no finite
// place. cairo keeps a source in the user space of the moment it is set, so this holds for every
// later drawing with it. Other patterns, and meshes in error, pass.
void checkMeshReachOnDevice(cairo_t* context, cairo_pattern_t* pattern);

// Raises IllegalStateException when a context holds the mesh (as its source, or in a saved state):
// a patch added now would be drawn unchecked.
void checkMeshNotInUse(cairo_pattern_t* mesh);

}  // namespace graphics::glimrel
