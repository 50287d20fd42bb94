// One line of 54 glyphs of DejaVu Sans at 13 and 26 pixels, drawn again and again into the same
// ARGB32 surface: the LCD compositor against cairo's own text with CAIRO_ANTIALIAS_SUBPIXEL, in
// one run, with the ratio printed per size (ours / cairo; the target is 3.00 at most).
#include "LcdTextCompositor.h"

#include "../support/FastestRepetitionReporter.h"

#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

char const* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
char const* const kLine = "The quick brown fox jumps over the lazy dog 0123456789";  // 54 glyphs
int const kSizes[] = {13, 26};

cairo_font_face_t* gFace;

// A surface wide enough for the line, and a context on it with the font at the size.
struct Canvas {
    explicit Canvas(int size)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 60 * size, 3 * size)), context(cairo_create(surface)) {
        cairo_set_source_rgb(context, 1, 1, 1);
        cairo_paint(context);
        cairo_set_font_face(context, gFace);
        cairo_set_font_size(context, size);
    }
    ~Canvas() {
        cairo_destroy(context);
        cairo_surface_destroy(surface);
    }
    cairo_surface_t* surface;
    cairo_t* context;
};

void ours(benchmark::State& state, int size) {
    Canvas canvas(size);
    for (auto _ : state) {
        if (graphics::glimrel::drawLcdText(canvas.context, kLine, 1, 4, 2 * size, 0.1, 0.1, 0.1, 1) !=
            CAIRO_STATUS_SUCCESS)
            state.SkipWithError("drawLcdText failed");
    }
}

void cairo(benchmark::State& state, int size) {
    Canvas canvas(size);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_SUBPIXEL);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_RGB);
    cairo_set_font_options(canvas.context, options);
    cairo_font_options_destroy(options);
    cairo_set_source_rgba(canvas.context, 0.1, 0.1, 0.1, 1);
    for (auto _ : state) {
        cairo_move_to(canvas.context, 4, 2 * size);
        cairo_show_text(canvas.context, kLine);
        cairo_surface_flush(canvas.surface);
    }
    if (cairo_status(canvas.context) != CAIRO_STATUS_SUCCESS)
        state.SkipWithError("cairo_show_text failed");
}

}  // namespace

int main(int argc, char** argv) {
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, kFont, 0, &face)) {
        std::fprintf(stderr, "cannot load %s\n", kFont);
        return 1;
    }
    gFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    for (int size : kSizes) {
        benchmark::RegisterBenchmark(("ours/" + std::to_string(size) + "px").c_str(), ours, size)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("cairo/" + std::to_string(size) + "px").c_str(), cairo, size)
            ->Unit(benchmark::kMicrosecond);
    }
    auto times = runKeepingFastest(argc, argv, {"--benchmark_repetitions=7", "--benchmark_enable_random_interleaving=true"});
    std::printf("\nours / cairo subpixel text, fastest repetitions (target <= 3.00):\n");
    for (int size : kSizes) {
        std::string const px = std::to_string(size) + "px";
        double const a = times["ours/" + px].wall, b = times["cairo/" + px].wall;
        if (a > 0 && b > 0)
            std::printf("  %-5s %.2fx\n", px.c_str(), a / b);
    }
    cairo_font_face_destroy(gFace);
    return 0;
}
