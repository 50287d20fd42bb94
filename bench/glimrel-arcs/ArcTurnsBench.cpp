// Arcs of many turns drawn and queried by plain cairo on a 400 x 300 image: cairo's time for each
// operation against the number of full turns, at radii on the device from 15 to 2^22 and at three
// tolerances, up to the turns glimrel keeps (mostFullTurns, marked *) and twice as many. The fill
// extents grow with the square of the turns and are the slowest; glimrel's bound keeps them near
// 30 ms. Then an arc of 256 turns with all its turns (plain cairo) beside the angles glimrel gives
// cairo for it. Run by hand, never by CTest; an operation is no longer timed at more turns once it
// took over 2 s.
#include "ArcTurns.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Operation {
    char const* name;
    std::function<void(cairo_t*)> run;
};

std::vector<Operation> const kOperations = {
    {"fill", [](cairo_t* cr) { cairo_fill(cr); }},
    {"even-odd", [](cairo_t* cr) { cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD); cairo_fill(cr); }},
    {"stroke", [](cairo_t* cr) { cairo_stroke(cr); }},
    {"wide", [](cairo_t* cr) {
         cairo_set_line_width(cr, 10);
         cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
         cairo_stroke(cr);
     }},
    {"dashed", [](cairo_t* cr) {
         double const dashes[] = {4, 3};
         cairo_set_dash(cr, dashes, 2, 0);
         cairo_stroke(cr);
     }},
    {"clip+paint", [](cairo_t* cr) { cairo_clip(cr); cairo_paint(cr); }},
    {"in_fill", [](cairo_t* cr) { cairo_in_fill(cr, 200, 150); }},
    {"in_stroke", [](cairo_t* cr) { cairo_in_stroke(cr, 200, 150); }},
    {"fill_ext", [](cairo_t* cr) {
         double x1, y1, x2, y2;
         cairo_fill_extents(cr, &x1, &y1, &x2, &y2);
     }},
    {"stroke_ext", [](cairo_t* cr) {
         double x1, y1, x2, y2;
         cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
     }},
};

// The fastest of a few runs: an arc of the full turns and one radian more, with a hole wound back;
// with the angles glimrel gives cairo for it when bounded.
double seconds(cairo_surface_t* surface, Operation const& op, double radius, double tolerance, double turns,
               bool bounded = false) {
    double best = INFINITY;
    auto const begin = std::chrono::steady_clock::now();
    for (int round = 0; round < 5; round++) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_tolerance(cr, tolerance);
        auto const start = std::chrono::steady_clock::now();
        graphics::glimrel::ArcAngles angles{0.5, 0.5 + turns * 2 * M_PI + 1};
        if (bounded)
            angles = graphics::glimrel::anglesToDraw(angles.start, angles.end, true,
                                                     graphics::glimrel::mostFullTurns(radius, tolerance));
        cairo_arc(cr, 200, 150, radius, angles.start, angles.end);
        cairo_new_sub_path(cr);
        cairo_arc_negative(cr, 200, 150, radius / 2, 0, -2 * M_PI);
        op.run(cr);
        cairo_surface_flush(surface);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cairo_destroy(cr);
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() > 0.5)
            break;
    }
    return best;
}

}  // namespace

int main() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 300);
    struct Setting {
        double radius;
        double tolerance;
    };
    std::vector<Setting> settings;
    for (double radius : {15.0, 150.0, 1500.0, 15000.0, 150000.0, 4194304.0})
        settings.push_back({radius, 0.1});
    for (double tolerance : {1.0, 0.01})
        for (double radius : {15.0, 4194304.0})
            settings.push_back({radius, tolerance});
    for (Setting const& setting : settings) {
        double const most = graphics::glimrel::mostFullTurns(setting.radius, setting.tolerance);
        std::printf("radius %g, tolerance %g: glimrel keeps up to %g full turns; ms per call\n%10s", setting.radius,
                    setting.tolerance, most, "turns");
        for (Operation const& op : kOperations)
            std::printf(" %10s", op.name);
        std::printf("\n");
        std::vector<bool> tooSlow(kOperations.size());
        std::vector<double> turnCounts = {1, std::ceil(most / 4), std::ceil(most / 2), most, 2 * most};
        turnCounts.erase(std::unique(turnCounts.begin(), turnCounts.end()), turnCounts.end());
        for (double turns : turnCounts) {
            std::printf("%9g%s", turns, turns == most ? "*" : " ");
            for (size_t i = 0; i < kOperations.size(); i++) {
                if (tooSlow[i]) {
                    std::printf(" %10s", "-");
                    continue;
                }
                double const s = seconds(surface, kOperations[i], setting.radius, setting.tolerance, turns);
                tooSlow[i] = s > 2;
                std::printf(" %10.3f", s * 1e3);
                std::fflush(stdout);
            }
            std::printf("\n");
        }
    }
    std::printf("\n256 turns at radius 15, tolerance 0.1, ms per call: glimrel's angles / all turns (ratio)\n");
    for (Operation const& op : kOperations) {
        double const ours = seconds(surface, op, 15, 0.1, 256, true);
        double const all = seconds(surface, op, 15, 0.1, 256);
        std::printf("%-12s %10.3f %10.3f %8.3f\n", op.name, ours * 1e3, all * 1e3, ours / all);
    }
    cairo_surface_destroy(surface);
}
