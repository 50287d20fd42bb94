#pragma once

// cairo font faces over FreeType faces made on the process's one FreeType library.

#include <cairo.h>

#include <cstddef>
#include <vector>

namespace graphics::lettrix {

// Makes the FreeType library; a failure writes one line to standard error and ends the process
// with status 1. Later calls find it made and do nothing.
void initialiseFreeType();

// Face 0 of the font file, read into memory that the face owns; null when the path names no
// regular file (a FIFO is not waited for), the file cannot be read, or FreeType cannot read it
// (also before init).
cairo_font_face_t* loadFontFaceFromFile(char const* path);

// Face 0 of the font bytes, which the face keeps for its life; null when FreeType cannot read
// them (also before init).
cairo_font_face_t* loadFontFaceFromBytes(std::vector<unsigned char> bytes);

}  // namespace graphics::lettrix
