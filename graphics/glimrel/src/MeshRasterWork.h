#pragma once

// What cairo's rasteriser of mesh patterns does to draw patches on a target, counted without
// drawing. cairo skips a patch or a part of one whose control points all lie off the target, splits
// the rest along one parameter until its curves are short, then walks each curve of the other
// parameter the same way and writes about three pixels per pixel of its length. The count follows
// those steps, with a weight for each split and skip, so that it grows with cairo's time (the
// benchmark bench/glimrel-mesh sets the two side by side); a leaf patch's curves are counted as
// its longer edge curve times their number, and counting stops past a limit.

#include <cairo.h>

namespace graphics::glimrel {

struct DevicePoint {
    double x;
    double y;
};

// The sixteen control points of a patch on the device, in cairo's order: point [i][j] at u = i/3,
// v = j/3; corners [0][0], [0][3], [3][3] and [3][0]. Every coordinate finite.
using DevicePatch = DevicePoint[4][4];

class MeshRasterWork {
public:
    // A target of width by height device pixels from (0, 0); counting stops once the work passes
    // the limit, in the units of work().
    MeshRasterWork(double width, double height, double limit);

    // A patch with a point at no finite place is work without end: cairo's splits never finish.
    void addPatch(DevicePatch const& patch);

    // About one unit per pixel that cairo writes; past the limit, a value above it, and infinity
    // where cairo would not finish (splits nested deeper than it can go).
    double work() const { return mWork; }
    // The deepest nesting of cairo's splits (patch and curve together) seen so far.
    int deepestSplit() const { return mDeepest; }
    bool limitPassed() const { return mWork > mLimit; }

private:
    enum class Level { patch, curve };
    double splitWork(DevicePatch const& start, int depth, Level level, double cap);

    double mWidth;
    double mHeight;
    double mLimit;
    double mWork = 0;
    int mDeepest = 0;
};

// The work of drawing the mesh pattern as the context's source on the context's whole target, in
// the context's current user space (cairo keeps a source in the user space of the moment it is set,
// and may draw it anywhere on the target). A PDF or SVG target draws what its file cannot hold as an
// image at its fallback resolution, so its device is counted at that resolution.
MeshRasterWork meshWorkOnTarget(cairo_t* context, cairo_pattern_t* mesh, double limit);

}  // namespace graphics::glimrel
