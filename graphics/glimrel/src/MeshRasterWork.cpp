#include "MeshRasterWork.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace graphics::glimrel {

namespace {

// cairo walks a curve in 2^n steps and splits it first while that would take 256 steps or more
// (64 when the curve lies partly off the target, so that more of it is skipped).
constexpr double kMostStepsInside = 256;
constexpr double kMostStepsCrossing = 64;

// The time of one split of a patch, of one patch skipped off the target, and of one split or skip
// of a curve, against that of one pixel written, fitted to cairo 1.16's times (bench/glimrel-mesh):
// a skipped patch costs cairo little more than reading its points, an eighth of a split.
constexpr double kPatchSplitWork = 128;
constexpr double kPatchSkipWork = 16;
constexpr double kCurveSplitWork = 2;

// cairo recurses once per split, with almost 1 KB of stack each time, and cannot split a curve whose
// points lie one rounding step apart (beyond about 2^56 device units, where one step is 16 pixels
// or more): it recurses until the stack ends. 128 nested splits cover curves of 2^64 pixels.
constexpr int kMostNestedSplits = 128;

enum class Visibility { outside, crossing, inside };

// How the box of the points lies against [0, extent), as cairo decides it per axis.
Visibility intervalVisibility(double low, double high, double extent) {
    if (0 <= low && high <= extent)
        return Visibility::inside;
    if (low >= extent || high <= 0)
        return Visibility::outside;
    return Visibility::crossing;
}

Visibility visibility(DevicePoint const* points, int count, double width, double height) {
    double left = points[0].x, right = points[0].x, top = points[0].y, bottom = points[0].y;
    for (int i = 1; i < count; i++) {
        left = std::min(left, points[i].x);
        right = std::max(right, points[i].x);
        top = std::min(top, points[i].y);
        bottom = std::max(bottom, points[i].y);
    }
    Visibility const vertical = intervalVisibility(top, bottom, height);
    Visibility const horizontal = intervalVisibility(left, right, width);
    if (vertical == Visibility::outside || horizontal == Visibility::outside)
        return Visibility::outside;
    return vertical == Visibility::inside && horizontal == Visibility::inside ? Visibility::inside
                                                                             : Visibility::crossing;
}

double squaredLength(DevicePoint a, DevicePoint b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// The square of the steps that keep each step of the curve under 1/sqrt(2) pixel, as cairo bounds it.
double squaredSteps(DevicePoint const (&p)[4]) {
    double most = std::max(squaredLength(p[0], p[1]), squaredLength(p[2], p[3]));
    most = std::max(most, squaredLength(p[0], p[2]) * 0.25);
    most = std::max(most, squaredLength(p[1], p[3]) * 0.25);
    return 18 * most;
}

// The n of the 2^n steps cairo takes for that square of steps.
int stepShift(double squaredStepCount) {
    int exponent;
    std::frexp(std::max(1.0, squaredStepCount), &exponent);
    return (exponent + 1) >> 1;
}

bool needsSplit(double squaredStepCount, Visibility seen) {
    double const most = seen == Visibility::inside ? kMostStepsInside : kMostStepsCrossing;
    return squaredStepCount >= most * most;
}

DevicePoint midpoint(DevicePoint a, DevicePoint b) { return {0.5 * (a.x + b.x), 0.5 * (a.y + b.y)}; }

// de Casteljau at one half.
void splitCurve(DevicePoint const (&p)[4], DevicePoint (&first)[4], DevicePoint (&second)[4]) {
    DevicePoint const a = midpoint(p[0], p[1]), b = midpoint(p[1], p[2]), c = midpoint(p[2], p[3]);
    DevicePoint const ab = midpoint(a, b), bc = midpoint(b, c);
    DevicePoint const middle = midpoint(ab, bc);
    first[0] = p[0], first[1] = a, first[2] = ab, first[3] = middle;
    second[0] = middle, second[1] = bc, second[2] = c, second[3] = p[3];
}

}  // namespace

MeshRasterWork::MeshRasterWork(double width, double height, double limit)
    : mWidth(width), mHeight(height), mLimit(limit) {}

void MeshRasterWork::addPatch(DevicePatch const& patch) {
    for (auto const& row : patch) {
        for (DevicePoint const& point : row) {
            if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
                mWork = INFINITY;
                return;
            }
        }
    }
    mWork += splitWork(patch, 0, Level::patch, mLimit - mWork);
}

// cairo splits a patch along v into halves, skipping those off the target, until each is short
// along v; then draws 2^n + 1 curves along u across it, each split the same way along u until it
// is short, and writes one pixel per step. The curves of one such leaf lie within its box and take
// steps no longer than its columns' longest: so the leaf's columns (transposed into rows) are split
// together as one curve, which counts what its longest curve costs wherever one of them is seen.
double MeshRasterWork::splitWork(DevicePatch const& start, int depth, Level level, double cap) {
    struct Pending {
        DevicePatch rows;
        int depth;
    };
    double work = 0;
    std::vector<Pending> pending(1);
    std::copy(&start[0][0], &start[0][0] + 16, &pending[0].rows[0][0]);
    pending[0].depth = depth;
    while (!pending.empty() && work <= cap) {
        Pending const p = pending.back();
        pending.pop_back();
        mDeepest = std::max(mDeepest, p.depth);
        if (p.depth > kMostNestedSplits)
            return INFINITY;
        Visibility const seen = visibility(&p.rows[0][0], 16, mWidth, mHeight);
        if (level == Level::curve) {
            work += kCurveSplitWork;
        } else {
            work += seen == Visibility::outside ? kPatchSkipWork : kPatchSplitWork;
        }
        if (seen == Visibility::outside)
            continue;
        double steps = 0;
        for (auto const& row : p.rows)
            steps = std::max(steps, squaredSteps(row));
        if (needsSplit(steps, seen)) {
            Pending first{{}, p.depth + 1}, second{{}, p.depth + 1};
            for (int i = 0; i < 4; i++)
                splitCurve(p.rows[i], first.rows[i], second.rows[i]);
            pending.push_back(second);
            pending.push_back(first);
            continue;
        }
        double const count = std::ldexp(1.0, stepShift(steps)) + 1;  // steps + 1
        if (level == Level::curve) {
            work += count + 1;  // and the end point once more
            continue;
        }
        DevicePatch columns;
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                columns[j][i] = p.rows[i][j];
        work += count * splitWork(columns, p.depth + 1, Level::curve, (cap - work) / count);
    }
    return work;
}

namespace {

// Where cairo keeps a patch's points: its boundary, from corner 0 through corners 1, 2 and 3 and
// back, and its four inner points.
constexpr int kBoundaryI[12] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 2, 1};
constexpr int kBoundaryJ[12] = {0, 1, 2, 3, 3, 3, 3, 2, 1, 0, 0, 0};
constexpr int kInnerI[4] = {1, 1, 2, 2};
constexpr int kInnerJ[4] = {1, 2, 2, 1};

struct Target {
    double width;
    double height;
    double scaleX;
    double scaleY;
};

Target targetOf(cairo_t* context) {
    cairo_surface_t* surface = cairo_get_target(context);
    if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE)
        return {double(cairo_image_surface_get_width(surface)), double(cairo_image_surface_get_height(surface)), 1, 1};
    // A PDF or SVG surface's page, as the clip extents of the device without a clip.
    double x1, y1, x2, y2, xPpi, yPpi;
    cairo_save(context);
    cairo_reset_clip(context);
    cairo_identity_matrix(context);
    cairo_clip_extents(context, &x1, &y1, &x2, &y2);
    cairo_restore(context);
    cairo_surface_get_fallback_resolution(surface, &xPpi, &yPpi);
    return {x2 * xPpi / 72, y2 * yPpi / 72, xPpi / 72, yPpi / 72};
}

}  // namespace

MeshRasterWork meshWorkOnTarget(cairo_t* context, cairo_pattern_t* mesh, double limit) {
    Target const target = targetOf(context);
    MeshRasterWork work(target.width, target.height, limit);
    // Pattern space to user space (cairo keeps the pattern's matrix invertible), then to the device.
    cairo_matrix_t toDevice, userToDevice;
    cairo_pattern_get_matrix(mesh, &toDevice);
    if (cairo_matrix_invert(&toDevice) != CAIRO_STATUS_SUCCESS)
        return work;
    cairo_get_matrix(context, &userToDevice);
    cairo_matrix_multiply(&toDevice, &toDevice, &userToDevice);
    unsigned int patches = 0;
    cairo_mesh_pattern_get_patch_count(mesh, &patches);
    for (unsigned int n = 0; n < patches && !work.limitPassed(); n++) {
        DevicePoint points[12];
        std::fill(points, points + 12, DevicePoint{NAN, NAN});  // unread: as no finite place
        cairo_path_t* path = cairo_mesh_pattern_get_path(mesh, n);
        if (path->status == CAIRO_STATUS_SUCCESS && path->num_data == 18) {
            // A move to corner 0, then one curve of three points per side, the last back to corner 0.
            points[0] = {path->data[1].point.x, path->data[1].point.y};
            for (int k = 1; k < 12; k++) {
                cairo_path_data_t const& point = path->data[2 + 4 * ((k - 1) / 3) + 1 + (k - 1) % 3];
                points[k] = {point.point.x, point.point.y};
            }
        }
        cairo_path_destroy(path);
        DevicePatch patch;
        for (int k = 0; k < 12; k++)
            patch[kBoundaryI[k]][kBoundaryJ[k]] = points[k];
        for (int k = 0; k < 4; k++) {
            DevicePoint& inner = patch[kInnerI[k]][kInnerJ[k]];
            cairo_mesh_pattern_get_control_point(mesh, n, k, &inner.x, &inner.y);
        }
        for (auto& row : patch) {
            for (DevicePoint& point : row) {
                cairo_matrix_transform_point(&toDevice, &point.x, &point.y);
                point.x *= target.scaleX;
                point.y *= target.scaleY;
            }
        }
        work.addPatch(patch);
    }
    return work;
}

}  // namespace graphics::glimrel
