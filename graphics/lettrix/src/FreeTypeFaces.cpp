#include "FreeTypeFaces.h"

#include "base/platform/RegularFile.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

namespace graphics::lettrix {

namespace {

// FreeType lets only one thread at a time make or free faces on a library.
std::mutex gLibraryMutex;
FT_Library gLibrary = nullptr;  // made by init, never freed

// What a cairo font face owns: the FreeType face and, for a face made from memory, the bytes it
// reads from. Freed when cairo frees the font face, which is after its last scaled font.
struct OwnedFace {
    FT_Face face = nullptr;
    std::vector<unsigned char> bytes;

    ~OwnedFace() {
        if (face) {
            std::lock_guard<std::mutex> lock(gLibraryMutex);
            FT_Done_Face(face);
        }
    }
};

cairo_user_data_key_t const kOwnedFaceKey = {};

void destroyOwnedFace(void* owned) { delete static_cast<OwnedFace*>(owned); }

template <class NewFace>
cairo_font_face_t* wrap(std::unique_ptr<OwnedFace> owned, NewFace&& newFace) {
    {
        std::lock_guard<std::mutex> lock(gLibraryMutex);
        if (newFace(gLibrary, &owned->face) != 0) {
            owned->face = nullptr;
            return nullptr;
        }
    }
    cairo_font_face_t* fontFace = cairo_ft_font_face_create_for_ft_face(owned->face, 0);
    if (cairo_font_face_set_user_data(fontFace, &kOwnedFaceKey, owned.get(), destroyOwnedFace) !=
        CAIRO_STATUS_SUCCESS) {
        // No memory, or cairo's face in error: nothing will free the FreeType face but us.
        cairo_font_face_destroy(fontFace);
        return nullptr;
    }
    owned.release();
    return fontFace;
}

// The whole regular file at the path; false when it cannot be opened or read.
bool readWholeFile(char const* path, std::vector<unsigned char>& bytes) {
    struct Descriptor {
        int fd;
        ~Descriptor() {
            if (fd >= 0)
                close(fd);
        }
    } const file{base::platform::openRegularFile(path, O_RDONLY)};
    int const fd = file.fd;
    if (fd < 0)
        return false;
    struct stat status;
    bool ok = fstat(fd, &status) == 0;
    if (ok)
        bytes.reserve(static_cast<size_t>(status.st_size) + 1);  // + 1: the read that finds the end
    // Read to the end rather than to the size: the file may change while it is read.
    unsigned char buffer[65536];
    while (ok) {
        ssize_t const count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            ok = count == 0;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    return ok;
}

}  // namespace

void initialiseFreeType() {
    std::lock_guard<std::mutex> lock(gLibraryMutex);
    if (gLibrary)
        return;
    if (FT_Init_FreeType(&gLibrary) != 0) {
        std::fprintf(stderr, "Could not initialize freetype library\n");
        std::exit(1);
    }
}

cairo_font_face_t* loadFontFaceFromFile(char const* path) {
    // FreeType would map the file and read glyphs from it as they are needed: a file cut short in
    // the meantime would end the process with SIGBUS. The face reads a copy of its own instead.
    std::vector<unsigned char> bytes;
    if (!readWholeFile(path, bytes))
        return nullptr;
    return loadFontFaceFromBytes(std::move(bytes));
}

cairo_font_face_t* loadFontFaceFromBytes(std::vector<unsigned char> bytes) {
    auto owned = std::make_unique<OwnedFace>();
    owned->bytes = std::move(bytes);
    OwnedFace* target = owned.get();
    return wrap(std::move(owned), [target](FT_Library library, FT_Face* face) {
        return FT_New_Memory_Face(library, target->bytes.data(), static_cast<FT_Long>(target->bytes.size()), 0,
                                  face);
    });
}

}  // namespace graphics::lettrix
