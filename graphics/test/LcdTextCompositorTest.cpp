// The compositor on targets and positions that must not be written through, and its scratch of
// one thread, which must go when the thread does.

#include "LcdTextCompositor.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <malloc.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <limits>
#include <thread>
#include <vector>

extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
extern char** environ;

namespace {

using graphics::glimrel::drawLcdText;

// A font of box glyphs for the letters, from the fixture generator the Java tests use, read into
// memory (a face found through fontconfig would leave fontconfig's caches behind, which
// LeakSanitizer reports). Null, with the reason in `error`, when it cannot be made.
cairo_font_face_t* makeFixtureFace(std::string& error) {
    std::string glyphs;
    for (char const* letters : {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}) {
        for (char const* c = letters; *c; ++c)
            glyphs += (glyphs.empty() ? "" : ", ") + std::string("{\"codePoint\": ") + std::to_string(int(*c)) +
                      ", \"advance\": 600, \"boxes\": [[60, 0, 540, 700]]}";
    }
    std::string const fontDescription = "{\"family\": \"Boxes\", \"glyphs\": [" + glyphs + "]}";
    char folder[] = "/tmp/lcd-text-font-XXXXXX";
    if (!mkdtemp(folder)) {
        error = std::string("mkdtemp: ") + std::strerror(errno);
        return nullptr;
    }
    std::string const file = std::string(folder) + "/boxes.ttf";
    char const* const argv[] = {"/usr/bin/python3", FIXTURE_FONT_GENERATOR, file.c_str(), fontDescription.c_str(), nullptr};
    pid_t child;
    int status = 0;
    int const spawned = posix_spawn(&child, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ);
    bool const generated = spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                           WEXITSTATUS(status) == 0;
    static std::vector<unsigned char> bytes;  // FreeType reads the face from here for the process's life
    if (generated) {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(file.c_str());
    rmdir(folder);
    if (!generated || bytes.empty()) {
        error = std::string("the fixture font generator failed: ") + argv[0] + " " + argv[1];
        return nullptr;
    }
    FT_Library library;
    FT_Face ftFace;
    if (FT_Init_FreeType(&library) ||
        FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &ftFace)) {
        error = "FreeType cannot read the fixture font";
        return nullptr;
    }
    return cairo_ft_font_face_create_for_ft_face(ftFace, 0);
}

std::string gFixtureFaceError;
cairo_font_face_t* fixtureFace() {
    static cairo_font_face_t* const face = makeFixtureFace(gFixtureFaceError);
    return face;
}

// Every test draws with the fixture font; without it they fail and say why.
class LcdTextCompositor : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(nullptr, fixtureFace()) << gFixtureFaceError; }
};

// Pixels in memory of exactly the surface's size, so that a write past it is an ASan error.
struct Target {
    Target(cairo_format_t format, int width, int height)
        : stride(cairo_format_stride_for_width(format, width)), bytes(static_cast<size_t>(stride * height), 0x5A),
          surface(cairo_image_surface_create_for_data(bytes.data(), format, width, height, stride)),
          context(cairo_create(surface)) {
        cairo_set_font_face(context, fixtureFace());
        cairo_set_font_size(context, 13);
    }
    ~Target() {
        cairo_destroy(context);
        cairo_surface_destroy(surface);
    }
    // What the pixels hold once cairo has finished with them.
    std::vector<unsigned char> pixels() {
        cairo_surface_flush(surface);
        return bytes;
    }

    int stride;
    std::vector<unsigned char> bytes;
    cairo_surface_t* surface;
    cairo_t* context;
};

cairo_status_t drawWhite(cairo_t* context, double x, double y) {
    return drawLcdText(context, "Hamburgefonstiv", 1, x, y, 1, 1, 1, 1);
}

TEST_F(LcdTextCompositor, LeavesTargetsOfOtherPixelFormatsAlone) {
    for (cairo_format_t format : {CAIRO_FORMAT_A8, CAIRO_FORMAT_A1, CAIRO_FORMAT_RGB16_565, CAIRO_FORMAT_RGB30}) {
        SCOPED_TRACE(format);
        Target target(format, 24, 20);
        std::vector<unsigned char> const before = target.pixels();
        EXPECT_EQ(CAIRO_STATUS_SUCCESS, drawWhite(target.context, 1, 15));
        EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_status(target.context));
        EXPECT_EQ(before, target.pixels());
    }
}

TEST_F(LcdTextCompositor, SurvivesExtremePositionsAndTranslations) {
    double const huge = 1e300, inf = std::numeric_limits<double>::infinity(),
                 nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        char const* name;
        double x, y, translateX, translateY;
        bool draws;
    };
    Case const cases[] = {
        {"far right", huge, 15, 0, 0, false},
        {"far left", -huge, 15, 0, 0, false},
        {"far down", 1, huge, 0, 0, false},
        {"far up", 1, -huge, 0, 0, false},
        {"beyond 64 bits", 9.3e18, -9.3e18, 0, 0, false},
        {"infinite", inf, -inf, 0, 0, false},
        {"not a number", nan, nan, 0, 0, false},
        {"translated beyond 64 bits", 1, 15, 1e19, -1e19, false},
        // Far away and back by a translation that doubles still hold exactly.
        {"translated back from far", 1e15 + 1, 1e15 + 15, -1e15, -1e15, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Target target(CAIRO_FORMAT_ARGB32, 64, 20);
        std::vector<unsigned char> const before = target.pixels();
        cairo_translate(target.context, c.translateX, c.translateY);
        EXPECT_EQ(CAIRO_STATUS_SUCCESS, drawWhite(target.context, c.x, c.y));
        EXPECT_EQ(c.draws, before != target.pixels());
    }
}

std::vector<unsigned char> worldOnAFreshTarget() {
    Target target(CAIRO_FORMAT_ARGB32, 120, 20);
    EXPECT_EQ(CAIRO_STATUS_SUCCESS, drawLcdText(target.context, "World", 1, 2, 15, 1, 1, 1, 1));
    return target.pixels();
}

// The scale cairo cannot invert, reaching the compositor itself: the thread's next text still draws.
TEST_F(LcdTextCompositor, RefusedScaleLeavesTheNextTextIntact) {
    std::vector<unsigned char> fresh;
    std::thread([&] { fresh = worldOnAFreshTarget(); }).join();
    {
        Target hello(CAIRO_FORMAT_ARGB32, 120, 20);
        EXPECT_EQ(CAIRO_STATUS_SUCCESS, drawLcdText(hello.context, "Hello", 1, 2, 15, 1, 1, 1, 1));
        Target failing(CAIRO_FORMAT_ARGB32, 120, 20);
        for (int scale : {0, -3})
            EXPECT_EQ(CAIRO_STATUS_INVALID_MATRIX, drawLcdText(failing.context, "Hello", scale, 2, 15, 1, 1, 1, 1));
        EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_status(failing.context));
    }
    EXPECT_EQ(fresh, worldOnAFreshTarget());
}

size_t allocatedBytes() {
    if (__sanitizer_get_current_allocated_bytes)
        return __sanitizer_get_current_allocated_bytes();
    // glibc: blocks this large are mapped one by one, and counted in hblkhd across all arenas.
    struct mallinfo2 const info = mallinfo2();
    return info.hblkhd + info.uordblks;
}

TEST_F(LcdTextCompositor, FreesTheScratchOfEachThreadWhenItEnds) {
    // A fixed threshold: glibc would otherwise raise it after the first freed scratch and keep later
    // ones in per-thread arenas, which hblkhd does not see.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    auto drawOnce = [] {
        Target target(CAIRO_FORMAT_ARGB32, 200, 20);
        ASSERT_EQ(CAIRO_STATUS_SUCCESS, drawWhite(target.context, 1, 15));
    };
    std::thread(drawOnce).join();  // cairo's font and glyph caches, made once for the process
    size_t const before = allocatedBytes();
    for (int round = 0; round < 16; ++round) {
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back(drawOnce);
        for (auto& thread : threads)
            thread.join();
    }
    // 128 scratches kept would be 128 × 3.75 MiB.
    size_t const after = allocatedBytes();
    EXPECT_LT(after, before + 16 * 1024 * 1024) << "before " << before << ", after " << after;
}

}  // namespace
