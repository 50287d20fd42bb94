/* Preloaded into a test JVM: counts the paths cairo copies out of a context and the ones given
 * back, and at exit writes how many were never destroyed, which shows a path that no one can free. */
#define _GNU_SOURCE
#include <cairo.h>
#include <stdatomic.h>
#include <stdio.h>

#include "RealFunction.h"

typedef cairo_path_t* (*CopyPath)(cairo_t*);
typedef void (*DestroyPath)(cairo_path_t*);

static atomic_long gOutstanding;

static void* real(char const* name) { return realFunction("libcairo.so.2", name); }

static cairo_path_t* counted(cairo_path_t* path) {
    atomic_fetch_add(&gOutstanding, 1);
    return path;
}

cairo_path_t* cairo_copy_path(cairo_t* cr) { return counted(((CopyPath)real("cairo_copy_path"))(cr)); }

cairo_path_t* cairo_copy_path_flat(cairo_t* cr) { return counted(((CopyPath)real("cairo_copy_path_flat"))(cr)); }

void cairo_path_destroy(cairo_path_t* path) {
    if (path)
        atomic_fetch_sub(&gOutstanding, 1);
    ((DestroyPath)real("cairo_path_destroy"))(path);
}

__attribute__((destructor)) static void reportOutstanding(void) {
    fprintf(stderr, "paths not destroyed: %ld\n", atomic_load(&gOutstanding));
}
