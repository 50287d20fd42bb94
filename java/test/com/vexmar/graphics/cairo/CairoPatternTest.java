package com.vexmar.graphics.cairo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static com.vexmar.graphics.cairo.ImageTarget.assertArgbNear;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

class CairoPatternTest {
    /** Paints the pattern over the whole target and returns the pixels. */
    static int[] paint(ImageTarget target, long pattern) {
        CairoGraphicsOutput.setColor(target.context, pattern);
        CairoGraphicsOutput.paint(target.context);
        return target.pixels();
    }

    @Test
    void linearGradientRunsBetweenItsStops() {
        try (ImageTarget target = new ImageTarget(101, 1)) {
            long pattern = CairoGradientPattern.createLinearGradientPattern(0.5, 0, 100.5, 0);
            CairoGradientPattern.addColorStopRGB(pattern, 0, 1, 0, 0);
            CairoGradientPattern.addColorStopRGBA(pattern, 1, 0, 0, 1, 1);
            int[] pixels = paint(target, pattern);
            CairoPattern.dispose(pattern);
            assertArgbNear(0xFFFF0000, pixels[0], 1, "start");
            assertArgbNear(0xFF808080 & 0xFFFF00FF, pixels[50], 2, "middle");
            assertArgbNear(0xFF0000FF, pixels[100], 1, "end");
        }
    }

    @Test
    void radialGradientRunsFromItsCentre() {
        try (ImageTarget target = new ImageTarget(101, 101)) {
            long pattern = CairoGradientPattern.createRadialGradientPattern(50.5, 50.5, 0, 50.5, 50.5, 40);
            CairoGradientPattern.addColorStopRGBA(pattern, 0, 1, 1, 1, 1);
            CairoGradientPattern.addColorStopRGBA(pattern, 1, 0, 0, 0, 0);
            int[] pixels = paint(target, pattern);
            CairoPattern.dispose(pattern);
            assertArgbNear(0xFFFFFFFF, pixels[50 * 101 + 50], 1, "centre");
            assertArgbNear(0x40101010, pixels[50 * 101 + 80], 2, "three quarters out");  // a quarter white, premultiplied
            assertArgbNear(0x40101010, pixels[20 * 101 + 50], 2, "the same distance upwards");
            assertEquals(0, pixels[0], "beyond the end circle");
        }
    }

    @Test
    void meshPatchTakesItsCornerColours() {
        try (ImageTarget target = new ImageTarget(64, 64)) {
            long mesh = CairoMeshPattern.createMeshPattern();
            CairoMeshPattern.beginPatch(mesh);
            CairoMeshPattern.moveTo(mesh, 0, 0);
            CairoMeshPattern.lineTo(mesh, 64, 0);
            CairoMeshPattern.curveTo(mesh, 64, 20, 64, 40, 64, 64);  // a straight side as a curve
            CairoMeshPattern.lineTo(mesh, 0, 64);
            CairoMeshPattern.setCornerColor(mesh, 0, 1, 0, 0, 1);
            CairoMeshPattern.setCornerColor(mesh, 1, 0, 1, 0, 1);
            CairoMeshPattern.setCornerColor(mesh, 2, 0, 0, 1, 1);
            CairoMeshPattern.setCornerColor(mesh, 3, 1, 1, 1, 0);
            CairoMeshPattern.endPatch(mesh);
            int[] pixels = paint(target, mesh);
            CairoPattern.dispose(mesh);
            assertArgbNear(0xFFFF0000, pixels[0], 8, "corner 0");
            assertArgbNear(0xFF00FF00, pixels[63], 8, "corner 1");
            assertArgbNear(0xFF0000FF, pixels[63 * 64 + 63], 8, "corner 2");
            assertArgbNear(0x00000000, pixels[63 * 64], 8, "corner 3, transparent");
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "at 2^16                      | 65536  | 1    | true",
        "just past 2^16               | 65537  | 1    | false",
        "scaled past 2^16             | 1000   | 100  | false",
        "scaled back within 2^16      | 1e6    | 0.05 | true",
        "halved from 2^17             | 131072 | 0.5  | true",
        "far beyond                   | 1e30   | 1    | false",
    })
    void meshesThatReachTooFarOnTheDeviceAreRefused(String description, double x, double scale, boolean taken) {
        try (ImageTarget target = new ImageTarget(4, 4)) {
            long cr = target.context;
            CairoGraphicsOutput.scale(cr, scale, scale);
            long mesh = FarReachingDrawings.meshWithCornerAt(x);
            if (taken) {
                CairoGraphicsOutput.setColor(cr, mesh);
            } else {
                CairoGraphicsOutput.setColor(cr, 1, 0, 0, 1);
                assertThrows(IllegalArgumentException.class, () -> CairoGraphicsOutput.setColor(cr, mesh), description);
            }
            CairoPattern.dispose(mesh);
            CairoGraphicsOutput.paint(cr);  // with the mesh (mostly green near its corner 0), or the red before it
            int pixel = target.pixel(0, 0);
            if (taken)
                assertTrue((pixel >>> 16 & 0xFF) == 0 && (pixel >>> 8 & 0xFF) > 0x80,
                        description + String.format(": %08X", pixel));
            else
                assertEquals(0xFFFF0000, pixel, description);
        }
    }

    @Test
    void aMeshThatAContextHoldsTakesNoNewPatch() {
        try (ImageTarget target = new ImageTarget(4, 4)) {
            long cr = target.context;
            long mesh = FarReachingDrawings.meshWithCornerAt(100);
            CairoGraphicsOutput.setColor(cr, mesh);
            assertThrows(IllegalStateException.class, () -> CairoMeshPattern.beginPatch(mesh));
            CairoGraphicsOutput.save(cr);
            CairoGraphicsOutput.setColor(cr, 1, 0, 0, 1);
            assertThrows(IllegalStateException.class, () -> CairoMeshPattern.beginPatch(mesh),
                    "a saved state holds it");
            CairoGraphicsOutput.restore(cr);
            CairoGraphicsOutput.setColor(cr, 1, 0, 0, 1);

            // Free again; a patch begun before the mesh was set cannot end while it is held.
            CairoMeshPattern.beginPatch(mesh);
            CairoMeshPattern.moveTo(mesh, 0, 0);
            CairoGraphicsOutput.setColor(cr, mesh);
            CairoMeshPattern.lineTo(mesh, 1e30, 0);
            CairoMeshPattern.lineTo(mesh, 1, 1);
            assertThrows(IllegalStateException.class, () -> CairoMeshPattern.endPatch(mesh));
            CairoGraphicsOutput.setColor(cr, 1, 0, 0, 1);
            CairoPattern.dispose(mesh);
            CairoGraphicsOutput.paint(cr);
        }
    }

    @Test
    void meshesWithFarPointsAreRefusedInTime() throws Exception {
        // In a JVM of its own: cairo takes practically for ever to paint such a mesh.
        FarReachingDrawings.assertChildRuns("meshes", 5, "IllegalArgumentException");
    }

    @ParameterizedTest(name = "corner {0}")
    @ValueSource(ints = {4, -1})
    void anInvalidCornerSurfacesWhenThePatternIsUsed(int corner) {
        try (ImageTarget target = new ImageTarget(4, 4)) {
            long mesh = CairoMeshPattern.createMeshPattern();
            CairoMeshPattern.beginPatch(mesh);
            CairoMeshPattern.moveTo(mesh, 0, 0);
            CairoMeshPattern.lineTo(mesh, 4, 0);
            CairoMeshPattern.lineTo(mesh, 4, 4);
            CairoMeshPattern.setCornerColor(mesh, corner, 1, 0, 0, 1);  // raises nothing itself
            CairoException e = assertThrows(CairoException.class, () -> CairoGraphicsOutput.setColor(target.context, mesh));
            assertEquals("invalid index passed to getter", e.getMessage());
            CairoPattern.dispose(mesh);
        }
    }

    @Test
    void zeroPatternHandlesAreRefused() {
        for (Runnable call : new Runnable[] {() -> CairoPattern.dispose(0),
                () -> CairoGradientPattern.addColorStopRGB(0, 0, 1, 1, 1),
                () -> CairoGradientPattern.addColorStopRGBA(0, 0, 1, 1, 1, 1), () -> CairoMeshPattern.beginPatch(0),
                () -> CairoMeshPattern.endPatch(0), () -> CairoMeshPattern.moveTo(0, 0, 0),
                () -> CairoMeshPattern.lineTo(0, 0, 0), () -> CairoMeshPattern.curveTo(0, 0, 0, 0, 0, 0, 0),
                () -> CairoMeshPattern.setCornerColor(0, 0, 0, 0, 0, 0)})
            assertThrows(NullPointerException.class, call::run);
    }
}
