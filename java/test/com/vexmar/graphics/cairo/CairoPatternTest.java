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

    /** A patch with straight sides from (x, y), all four corners of one opaque colour. */
    static void solidPatch(long mesh, double x, double y, double size, double red, double green, double blue) {
        CairoMeshPattern.beginPatch(mesh);
        CairoMeshPattern.moveTo(mesh, x, y);
        CairoMeshPattern.lineTo(mesh, x + size, y);
        CairoMeshPattern.lineTo(mesh, x + size, y + size);
        CairoMeshPattern.lineTo(mesh, x, y + size);
        for (int corner = 0; corner < 4; corner++)
            CairoMeshPattern.setCornerColor(mesh, corner, red, green, blue, 1);
        CairoMeshPattern.endPatch(mesh);
    }

    @Test
    void patchesOffTheTargetCostLittleAsTheyDoCairo() {
        // cairo skips each of these in about 0.1 microseconds: 2.2 million of them in a quarter second.
        try (ImageTarget target = new ImageTarget(40, 30)) {
            long mesh = CairoMeshPattern.createMeshPattern();
            for (int n = 0; n < 2_200_000; n++)
                solidPatch(mesh, 1e5 + n % 100, 1e5, 10, 0, 0, 1);
            solidPatch(mesh, 0, 0, 40, 1, 0, 0);
            int[] pixels = paint(target, mesh);
            CairoPattern.dispose(mesh);
            assertArgbNear(0xFFFF0000, pixels[0], 1, "first pixel");
            assertArgbNear(0xFFFF0000, pixels[pixels.length - 1], 1, "last pixel");
        }
    }

    /** A one-patch mesh with straight sides from (x, y), a corner colour each, as script steps. */
    static DrawingScript rectanglePatch(DrawingScript script, double x, double y, double width, double height) {
        return script.step("meshBegin").step("meshMoveTo", x, y).step("meshLineTo", x + width, y)
                .step("meshLineTo", x + width, y + height).step("meshLineTo", x, y + height)
                .step("meshCorner", 0, 1, 0, 0, 1).step("meshCorner", 1, 0, 1, 0, 1).step("meshCorner", 2, 0, 0, 1, 1)
                .step("meshCorner", 3, 1, 1, 1, 0.5).step("meshEnd");
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "100 x 100 patch at (70000, 70000), off the surface | 0       | 0    | 1     | 0          | 70000   | 100",
        "small patch under translate(1e6, 1e6), off it      | 1e6     | 1e6  | 1     | 0          | 10      | 50",
        "small patch scrolled back by (-1e6, -1e6)          | -1e6    | -1e6 | 1     | 0          | 1000100 | 50",
        "unit background mesh under scale(70000)            | 0       | 0    | 70000 | 0          | 0       | 1",
        "lane of 200000 scrolled by -100000                 | -100000 | 0    | 1     | 0          | 0       | 200000",
        "50000-unit patch rotated 45 degrees                | 0       | 0    | 1     | 0.78539816 | 0       | 50000",
    })
    void meshesOfOrdinaryUseAreDrawnAsCairoDrawsThem(String description, double translateX, double translateY,
            double scale, double angle, double at, double size) throws Exception {
        DrawingScript script = new DrawingScript().step("translate", translateX, translateY).step("scale", scale, scale)
                .step("rotate", angle);
        rectanglePatch(script, at, at, size, size).step("setMesh").step("paint");
        int[] cairo = script.onCairo(400, 300).pixels;
        assertEquals("", DrawingScript.differences(cairo, script.onGlimrel(400, 300).pixels, 400, 0), description);
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "a corner at 10^4                          | corner | 1e4  | 1      | 150  | true",
        "a corner at 10^7                          | corner | 1e7  | 1      | 150  | false",
        "a corner at 10^11, scaled by 10^-3        | corner | 1e11 | 1e-3   | 150  | false",
        "a corner at 10^9, scaled by 10^-5         | corner | 1e9  | 1e-5   | 150  | true",
        "a corner at 10^30                         | corner | 1e30 | 1      | 150  | false",
        "a patch at 10^30, off the target          | far    | 1e30 | 1      | 150  | true",
        "twelve layers over a 300 x 200 target     | layers | 12   | 1      | 300  | true",
        "twelve layers over a 3000 x 2000 target   | layers | 12   | 1      | 3000 | false",
    })
    void meshesThatTakeTooLongToDrawAreRefused(String description, String kind, double value, double scale, int width,
            boolean taken) throws Exception {
        int height = width * 2 / 3;
        DrawingScript script = new DrawingScript().step("scale", scale, scale);
        if (kind.equals("corner")) {
            script.step("meshBegin").step("meshMoveTo", 0, 0).step("meshLineTo", value, 0).step("meshLineTo", 100, 100)
                    .step("meshLineTo", 0, 100).step("meshCorner", 0, 0, 1, 0, 1).step("meshEnd");
        } else if (kind.equals("far")) {
            rectanglePatch(script, value, value, 100, 100);
        } else {
            for (int layer = 0; layer < value; layer++)
                rectanglePatch(script, 0, 0, width / scale, height / scale);
        }
        script.step("setMesh").step("paint");
        if (taken) {
            DrawingScript.Drawn cairo = script.onCairo(width, height);
            assertEquals("", DrawingScript.differences(cairo.pixels, script.onGlimrel(width, height).pixels, width, 0),
                    description);
        } else {
            IllegalArgumentException refused = assertThrows(IllegalArgumentException.class,
                    () -> script.onGlimrel(width, height), description);
            assertEquals("The mesh pattern takes too long to draw on this target", refused.getMessage());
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
        FarReachingDrawings.assertChildRuns("meshes", 7, "IllegalArgumentException");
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
