#include "MeshPatternLimits.h"

#include "base/core/String.h"
#include "base/platform/JavaExceptions.h"

#include <cmath>

using base::platform::JavaThrowable;

namespace graphics::glimrel {

namespace {

constexpr double kLargestMeshReach = 65536.0;  // 2^16 device units

bool withinReach(cairo_matrix_t const& toDevice, double x, double y) {
    cairo_matrix_transform_point(&toDevice, &x, &y);
    return std::fabs(x) <= kLargestMeshReach && std::fabs(y) <= kLargestMeshReach;  // false for NaN
}

// The patch's boundary (its four sides' twelve points) and its four inner control points: all
// sixteen points that cairo rasterises it from.
bool patchWithinReach(cairo_pattern_t* mesh, unsigned int patch, cairo_matrix_t const& toDevice) {
    for (unsigned int corner = 0; corner < 4; corner++) {
        double x, y;
        if (cairo_mesh_pattern_get_control_point(mesh, patch, corner, &x, &y) != CAIRO_STATUS_SUCCESS ||
            !withinReach(toDevice, x, y))
            return false;
    }
    cairo_path_t* path = cairo_mesh_pattern_get_path(mesh, patch);
    bool within = path->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; within && i < path->num_data; i += path->data[i].header.length) {
        for (int p = 1; within && p < path->data[i].header.length; p++)
            within = withinReach(toDevice, path->data[i + p].point.x, path->data[i + p].point.y);
    }
    cairo_path_destroy(path);
    return within;
}

}  // namespace

void checkMeshReachOnDevice(cairo_t* context, cairo_pattern_t* pattern) {
    if (cairo_pattern_get_type(pattern) != CAIRO_PATTERN_TYPE_MESH ||
        cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS)
        return;
    // Pattern space to user space (cairo keeps the pattern's matrix invertible), then to the device.
    cairo_matrix_t toDevice, userToDevice;
    cairo_pattern_get_matrix(pattern, &toDevice);
    if (cairo_matrix_invert(&toDevice) != CAIRO_STATUS_SUCCESS)
        return;
    cairo_get_matrix(context, &userToDevice);
    cairo_matrix_multiply(&toDevice, &toDevice, &userToDevice);
    unsigned int patches = 0;
    cairo_mesh_pattern_get_patch_count(pattern, &patches);
    for (unsigned int patch = 0; patch < patches; patch++) {
        if (!patchWithinReach(pattern, patch, toDevice))
            throw JavaThrowable{"java/lang/IllegalArgumentException",
                                base::core::String("The mesh pattern reaches too far on the device to draw")};
    }
}

void checkMeshNotInUse(cairo_pattern_t* mesh) {
    if (cairo_pattern_get_type(mesh) == CAIRO_PATTERN_TYPE_MESH && cairo_pattern_get_reference_count(mesh) > 1)
        throw JavaThrowable{"java/lang/IllegalStateException",
                            base::core::String("A mesh pattern that a context holds takes no new patch")};
}

}  // namespace graphics::glimrel
