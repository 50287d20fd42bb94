// Mesh patterns painted by plain cairo on image surfaces, beside the work that glimrel counts for
// them before it takes one as a source: cairo's time, the counted work, and the time per unit of
// work, which stays within a small range when the count follows cairo (about 5 ns on an idle
// machine here). Includes the meshes of ordinary use (zoomed, scrolled, far off the surface) and
// hostile ones (far corners), whose paint is skipped once the count passes 2^30, four times what
// glimrel takes. "count ms" is what glimrel spends before it takes the mesh as a source. Run by hand,
// never by CTest.
#include "MeshRasterWork.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using graphics::glimrel::meshWorkOnTarget;

struct Transform {
    double translateX = 0, translateY = 0, scale = 1, rotate = 0;
};

struct MeshCase {
    std::string name;
    int width, height;
    Transform transform;
    std::function<void(cairo_pattern_t*)> patches;
};

// A patch with straight sides through the four corners, coloured red, green, blue and white.
void straightPatch(cairo_pattern_t* mesh, double const (&corners)[4][2]) {
    cairo_mesh_pattern_begin_patch(mesh);
    cairo_mesh_pattern_move_to(mesh, corners[0][0], corners[0][1]);
    for (int i = 1; i < 4; i++)
        cairo_mesh_pattern_line_to(mesh, corners[i][0], corners[i][1]);
    double const colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    for (int i = 0; i < 4; i++)
        cairo_mesh_pattern_set_corner_color_rgb(mesh, i, colours[i][0], colours[i][1], colours[i][2]);
    cairo_mesh_pattern_end_patch(mesh);
}

void rectanglePatch(cairo_pattern_t* mesh, double x, double y, double width, double height) {
    straightPatch(mesh, {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}});
}

// The square (0, 0) to (100, 100) with its second corner moved to (x, 0).
std::function<void(cairo_pattern_t*)> cornerAt(double x) {
    return [x](cairo_pattern_t* mesh) { straightPatch(mesh, {{0, 0}, {x, 0}, {100, 100}, {0, 100}}); };
}

// A square of the reach around the origin, twisted so that its curves all cross the middle.
std::function<void(cairo_pattern_t*)> twisted(double reach) {
    return [reach](cairo_pattern_t* mesh) {
        straightPatch(mesh, {{-reach, -reach}, {reach, reach}, {-reach, reach}, {reach, -reach}});
    };
}

std::vector<MeshCase> cases() {
    std::vector<MeshCase> all = {
        {"100 x 100 patch at (70000, 70000)", 400, 300, {},
         [](cairo_pattern_t* m) { rectanglePatch(m, 7e4, 7e4, 100, 100); }},
        {"small patch, translate(1e6, 1e6)", 400, 300, {1e6, 1e6},
         [](cairo_pattern_t* m) { rectanglePatch(m, 10, 10, 50, 50); }},
        {"unit mesh, scale(70000)", 400, 300, {0, 0, 7e4}, [](cairo_pattern_t* m) { rectanglePatch(m, 0, 0, 1, 1); }},
        {"lane 0 to 200000, scrolled -100000", 400, 300, {-1e5, 0},
         [](cairo_pattern_t* m) { rectanglePatch(m, 0, 0, 2e5, 300); }},
        {"50000-unit patch rotated 45 degrees", 400, 300, {0, 0, 1, M_PI / 4},
         [](cairo_pattern_t* m) { rectanglePatch(m, 0, 0, 5e4, 5e4); }},
        {"patch on the whole surface", 400, 300, {}, [](cairo_pattern_t* m) { rectanglePatch(m, 0, 0, 400, 300); }},
        {"patch on the whole surface, 3000 x 2000", 3000, 2000, {},
         [](cairo_pattern_t* m) { rectanglePatch(m, 0, 0, 3000, 2000); }},
        {"40 x 30 grid of patches", 400, 300, {}, [](cairo_pattern_t* m) {
             for (int y = 0; y < 30; y++)
                 for (int x = 0; x < 40; x++)
                     rectanglePatch(m, 10 * x, 10 * y, 10, 10);
         }},
        {"100,000 patches off the surface", 400, 300, {}, [](cairo_pattern_t* m) {
             for (int n = 0; n < 100000; n++)
                 rectanglePatch(m, 1e5 + n % 100, 1e5, 10, 10);
         }},
        {"curved patch", 400, 300, {}, [](cairo_pattern_t* m) {
             cairo_mesh_pattern_begin_patch(m);
             cairo_mesh_pattern_move_to(m, 20, 20);
             cairo_mesh_pattern_curve_to(m, 150, -50, 250, 100, 380, 30);
             cairo_mesh_pattern_curve_to(m, 300, 150, 450, 200, 370, 280);
             cairo_mesh_pattern_curve_to(m, 250, 200, 150, 350, 30, 270);
             cairo_mesh_pattern_curve_to(m, 100, 200, -50, 100, 20, 20);
             cairo_mesh_pattern_end_patch(m);
         }},
    };
    char name[64];
    for (double x : {1e3, 1e4, 65536.0, 1e5, 1e6, 3e6, 1e7, 1e8, 1e15}) {
        std::snprintf(name, sizeof name, "corner at (%g, 0), 100 x 100", x);
        all.push_back({name, 100, 100, {}, cornerAt(x)});
    }
    for (double reach : {2048.0, 8192.0, 65536.0}) {
        for (int size : {400, 3000}) {
            std::snprintf(name, sizeof name, "twisted, reach %g, %d x %d", reach, size, size * 2 / 3);
            all.push_back({name, size, size * 2 / 3, {}, twisted(reach)});
        }
    }
    return all;
}

double secondsToPaint(MeshCase const& c, cairo_pattern_t* mesh) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.width, c.height);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, c.transform.translateX, c.transform.translateY);
    cairo_scale(cr, c.transform.scale, c.transform.scale);
    cairo_rotate(cr, c.transform.rotate);
    cairo_set_source(cr, mesh);
    double seconds = INFINITY;  // the fastest of three, as other work on the machine only adds
    for (int round = 0; round < 3; round++) {
        auto const start = std::chrono::steady_clock::now();
        cairo_paint(cr);
        cairo_surface_flush(surface);
        seconds = std::min(seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (seconds > 1)
            break;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return seconds;
}

}  // namespace

int main() {
    double const skipAbove = 0x1p30;  // work units
    std::printf("%-44s %12s %12s %12s %12s %6s\n", "mesh", "cairo ms", "count ms", "work", "ns/work", "depth");
    for (MeshCase const& c : cases()) {
        cairo_pattern_t* mesh = cairo_pattern_create_mesh();
        c.patches(mesh);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.width, c.height);
        cairo_t* cr = cairo_create(surface);
        cairo_translate(cr, c.transform.translateX, c.transform.translateY);
        cairo_scale(cr, c.transform.scale, c.transform.scale);
        cairo_rotate(cr, c.transform.rotate);
        auto const start = std::chrono::steady_clock::now();
        auto const work = meshWorkOnTarget(cr, mesh, skipAbove);
        double const counting = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        double const painting = work.limitPassed() ? NAN : secondsToPaint(c, mesh);
        std::printf("%-44s %12.3f %12.3f %12.4g %12.3f %6d\n", c.name.c_str(), painting * 1e3, counting * 1e3,
                    work.work(), painting * 1e9 / work.work(), work.deepestSplit());
        cairo_pattern_destroy(mesh);
    }
}
