#pragma once

// The files that cairo writes PDF, SVG and PNG output into. Each is opened by glimrel itself and
// written through cairo's stream functions: a path naming a FIFO or a device is refused instead of
// blocking the caller in open, and a write that fails is known to glimrel, where cairo's own file
// output would lose it.

#include <cairo.h>
#include <jni.h>

namespace graphics::glimrel {

using StreamSurfaceFactory = cairo_surface_t* (*)(cairo_write_func_t write, void* closure, double width,
                                                  double height);
using FileSurfaceFactory = cairo_surface_t* (*)(char const* path, double width, double height);

// A PDF or SVG surface writing into the regular file at the path (null: no file), which it owns
// until cairo frees the surface, after finishing it. A file that cannot be opened gives cairo's
// surface in error for a file it cannot open, made by the second factory.
cairo_surface_t* createFileSurface(char const* path, double width, double height,
                                   StreamSurfaceFactory forStream, FileSurfaceFactory forFileName);

// Writes the surface as PNG into the regular file at the path; cairo's status, also for a file
// that cannot be opened or whose writing failed (a write error).
cairo_status_t writePngFile(cairo_surface_t* surface, char const* path);

// A file surface's document is written when cairo finishes it, as its last reference goes, in
// whichever native drops that reference. Raises CairoException with the write error when a file
// surface freed on this thread since the last call could not be written (unless a Java exception
// is pending already), and forgets it.
void throwIfFileSurfaceWriteFailed(JNIEnv* env);

}  // namespace graphics::glimrel
