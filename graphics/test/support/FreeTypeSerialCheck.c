/* Preloaded into a test JVM: fails the process when two threads make or free FreeType faces at
 * the same time, which FreeType does not allow on one library. Each call is held a little
 * longer than it takes, so that calls that are not serialised do meet. */
#define _GNU_SOURCE
#include "RealFunction.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef FT_Error (*NewFace)(FT_Library, char const*, FT_Long, FT_Face*);
typedef FT_Error (*NewMemoryFace)(FT_Library, FT_Byte const*, FT_Long, FT_Long, FT_Face*);
typedef FT_Error (*DoneFace)(FT_Face);
static NewFace gNewFace;
static NewMemoryFace gNewMemoryFace;
static DoneFace gDoneFace;

static void* real(char const* name) { return realFunction("libfreetype.so.6", name); }

/* Looked up at the first call: FreeType is loaded after this library. */
static pthread_once_t gFound = PTHREAD_ONCE_INIT;

static void findRealFunctions(void) {
    gNewFace = (NewFace)real("FT_New_Face");
    gNewMemoryFace = (NewMemoryFace)real("FT_New_Memory_Face");
    gDoneFace = (DoneFace)real("FT_Done_Face");
}

static atomic_int gInFlight;

static void enter(char const* name) {
    pthread_once(&gFound, findRealFunctions);
    if (atomic_fetch_add(&gInFlight, 1) != 0) {
        fprintf(stderr, "%s entered while another thread was in FreeType\n", name);
        _exit(3);
    }
    struct timespec const pause = {0, 200000};
    nanosleep(&pause, NULL);
}

static void leave(void) { atomic_fetch_sub(&gInFlight, 1); }

FT_Error FT_New_Face(FT_Library library, char const* path, FT_Long index, FT_Face* face) {
    enter("FT_New_Face");
    FT_Error const error = gNewFace(library, path, index, face);
    leave();
    return error;
}

FT_Error FT_New_Memory_Face(FT_Library library, FT_Byte const* bytes, FT_Long size, FT_Long index, FT_Face* face) {
    enter("FT_New_Memory_Face");
    FT_Error const error = gNewMemoryFace(library, bytes, size, index, face);
    leave();
    return error;
}

FT_Error FT_Done_Face(FT_Face face) {
    enter("FT_Done_Face");
    FT_Error const error = gDoneFace(face);
    leave();
    return error;
}
