#include "MeshPatternLimits.h"

#include "MeshRasterWork.h"

#include "base/core/String.h"
#include "base/platform/JavaExceptions.h"

using base::platform::JavaThrowable;

namespace graphics::glimrel {

namespace {

// Measured with bench/glimrel-mesh: cairo writes a pixel of a mesh in about 5 ns on an idle machine,
// so this is a drawing of over a second; the meshes of ordinary use (a patch covering a 3000 x 2000
// surface, zoomed or scrolled far) count up to about 3.5e7.
constexpr double kMostMeshWork = 0x1p28;

}  // namespace

void checkMeshDrawingWork(cairo_t* context, cairo_pattern_t* pattern) {
    if (cairo_pattern_get_type(pattern) != CAIRO_PATTERN_TYPE_MESH ||
        cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS || cairo_status(context) != CAIRO_STATUS_SUCCESS)
        return;
    if (meshWorkOnTarget(context, pattern, kMostMeshWork).limitPassed())
        throw JavaThrowable{"java/lang/IllegalArgumentException",
                            base::core::String("The mesh pattern takes too long to draw on this target")};
}

void checkMeshNotInUse(cairo_pattern_t* mesh) {
    if (cairo_pattern_get_type(mesh) == CAIRO_PATTERN_TYPE_MESH && cairo_pattern_get_reference_count(mesh) > 1)
        throw JavaThrowable{"java/lang/IllegalStateException",
                            base::core::String("A mesh pattern that a context holds takes no new patch")};
}

}  // namespace graphics::glimrel
