package com.vexmar.graphics.cairo;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vexmar.base.geom.DoublePoint;
import com.vexmar.base.geom.DoubleRectangle;
import com.vexmar.base.geom.FloatRectangle;
import com.vexmar.graphics.GraphicsChildJvm;
import com.vexmar.test.ExternalTools;
import java.util.function.Consumer;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class CairoGraphicsOutputTest {
    static final int FILL_RULE_EVEN_ODD = 1;
    static final int OPERATOR_CLEAR = 0;
    static final int FILTER_NEAREST = 3;
    static final int ANTIALIAS_NONE = 1;
    static final int LINE_CAP_SQUARE = 2;
    static final int RED = 0xFFFF0000;
    static final int GREEN = 0xFF00FF00;
    static final int BLUE = 0xFF0000FF;

    @BeforeAll
    static void init() {
        CairoGraphicsOutput.init();
    }

    static void assertRectangle(double x, double y, double width, double height, DoubleRectangle r) {
        assertArrayEquals(new double[] {x, y, width, height}, new double[] {r.mX, r.mY, r.mWidth, r.mHeight}, 1e-9,
                r.toString());
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "identity            | none      | 0    | 0   | 1 | 1 | 1 | 1",
        "translate by (5, 7) | translate | 5    | 7   | 1 | 1 | 6 | 8",
        "scale by (2, 3)     | scale     | 2    | 3   | 1 | 1 | 2 | 3",
        "rotate a quarter    | rotate    | 1.5707963267948966 | 0 | 1 | 0 | 0 | 1",
    })
    void convertsUserPositionsToSurfacePositions(String description, String transform, double a, double b,
            double x, double y, double expectedX, double expectedY) {
        try (ImageTarget target = new ImageTarget(4, 4)) {
            switch (transform) {
                case "translate": CairoGraphicsOutput.translate(target.context, a, b); break;
                case "scale": CairoGraphicsOutput.scale(target.context, a, b); break;
                case "rotate": CairoGraphicsOutput.rotate(target.context, a); break;
                default: break;
            }
            DoublePoint point = new DoublePoint(x, y);
            CairoGraphicsOutput.convertPositionToSurfacePosition(target.context, point);
            assertEquals(expectedX, point.mX, 1e-12, description);
            assertEquals(expectedY, point.mY, 1e-12, description);
        }
    }

    @Test
    void transformsMoveWhatIsDrawn() {
        try (ImageTarget target = new ImageTarget(20, 20)) {
            CairoGraphicsOutput.translate(target.context, 10, 5);
            CairoGraphicsOutput.scale(target.context, 2, 2);
            CairoGraphicsOutput.fillRectangle(target.context, 0, 0, 2, 2, 0, 0, 1, 1);
            int[] pixels = target.pixels();
            assertEquals(BLUE, pixels[5 * 20 + 10]);
            assertEquals(BLUE, pixels[8 * 20 + 13]);
            assertEquals(0, pixels[9 * 20 + 14]);
            assertEquals(0, pixels[4 * 20 + 10]);
        }
    }

    @Test
    void extentsOfPathsInUserSpace() {
        try (ImageTarget target = new ImageTarget(100, 100)) {
            long cr = target.context;
            CairoGraphicsOutput.rectangle(cr, 10, 20, 30, 40);
            assertRectangle(10, 20, 30, 40, CairoGraphicsOutput.getFillExtents(cr));
            CairoGraphicsOutput.setLineWidth(cr, 4);
            assertRectangle(8, 18, 34, 44, CairoGraphicsOutput.getStrokeExtents(cr));

            CairoGraphicsOutput.newPath(cr);
            CairoGraphicsOutput.arc(cr, 50, 50, 10, 0, 2 * Math.PI);
            DoubleRectangle circle = CairoGraphicsOutput.getFillExtents(cr);
            assertArrayEquals(new double[] {40, 40, 20, 20},
                    new double[] {circle.mX, circle.mY, circle.mWidth, circle.mHeight}, 0.01);

            CairoGraphicsOutput.newPath(cr);
            CairoGraphicsOutput.moveTo(cr, 0, 0);
            CairoGraphicsOutput.relMoveTo(cr, 10, 10);
            CairoGraphicsOutput.relLineTo(cr, 20, 0);
            CairoGraphicsOutput.lineTo(cr, 30, 30);
            CairoGraphicsOutput.curveTo(cr, 30, 30, 20, 30, 20, 30);  // control points on the line
            CairoGraphicsOutput.relCurveTo(cr, 0, 0, -10, 0, -10, 0);
            CairoGraphicsOutput.closePath(cr);
            assertRectangle(10, 10, 20, 20, CairoGraphicsOutput.getFillExtents(cr));

            CairoGraphicsOutput.newPath(cr);
            assertRectangle(0, 0, 0, 0, CairoGraphicsOutput.getFillExtents(cr));
        }
    }

    @Test
    void clipsLimitDrawingAndReportTheirBounds() {
        try (ImageTarget target = new ImageTarget(10, 10)) {
            long cr = target.context;
            assertRectangle(0, 0, 10, 10, CairoGraphicsOutput.getClipBounds(cr));
            CairoGraphicsOutput.rectangle(cr, 2, 3, 4, 5);
            CairoGraphicsOutput.clipPreserve(cr);
            assertRectangle(2, 3, 4, 5, CairoGraphicsOutput.getFillExtents(cr));  // the path stays
            CairoGraphicsOutput.newPath(cr);
            CairoGraphicsOutput.rectangle(cr, 4, 0, 10, 10);
            CairoGraphicsOutput.clip(cr);
            assertRectangle(4, 3, 2, 5, CairoGraphicsOutput.getClipBounds(cr));
            CairoGraphicsOutput.setColor(cr, 1, 0, 0, 1);
            CairoGraphicsOutput.paint(cr);
            int[] pixels = target.pixels();
            assertEquals(RED, pixels[3 * 10 + 4]);
            assertEquals(RED, pixels[7 * 10 + 5]);
            assertEquals(0, pixels[3 * 10 + 3]);
            assertEquals(0, pixels[8 * 10 + 5]);

            CairoGraphicsOutput.resetClip(cr);
            assertRectangle(0, 0, 10, 10, CairoGraphicsOutput.getClipBounds(cr));
        }
    }

    @Test
    void floatClipBoundsAreTheDoubleBoundsNarrowed() {
        try (ImageTarget target = new ImageTarget(10, 10)) {
            long cr = target.context;
            CairoGraphicsOutput.scale(cr, 3, 3);  // the surface is 10/3 units wide
            DoubleRectangle d = CairoGraphicsOutput.getClipBounds(cr);
            FloatRectangle f = CairoGraphicsOutput.getFloatClipBounds(cr);
            assertEquals((float) d.mX, f.mX);
            assertEquals((float) d.mY, f.mY);
            assertEquals((float) d.mWidth, f.mWidth);
            assertEquals((float) d.mHeight, f.mHeight);
            assertNotEquals(d.mWidth, (double) f.mWidth);
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "winding fills the hole  | 0 | true",
        "even-odd leaves it open | 1 | false",
    })
    void fillRulesDecideInnerRegions(String description, int rule, boolean holeFilled) {
        try (ImageTarget target = new ImageTarget(10, 10)) {
            long cr = target.context;
            CairoGraphicsOutput.setFillRule(cr, rule);
            CairoGraphicsOutput.rectangle(cr, 0, 0, 10, 10);
            CairoGraphicsOutput.rectangle(cr, 3, 3, 4, 4);
            assertEquals(holeFilled, CairoGraphicsOutput.isInFill(cr, 5, 5), description);
            assertTrue(CairoGraphicsOutput.isInFill(cr, 1, 1), description);
            CairoGraphicsOutput.setColor(cr, 0, 1, 0, 1);
            CairoGraphicsOutput.fill(cr);
            assertEquals(holeFilled ? GREEN : 0, target.pixel(5, 5), description);
            assertEquals(GREEN, target.pixel(1, 1), description);
        }
    }

    @Test
    void strokesFollowWidthCapAndHitTesting() {
        try (ImageTarget target = new ImageTarget(20, 10)) {
            long cr = target.context;
            CairoGraphicsOutput.setAntialiasMode(cr, ANTIALIAS_NONE);
            CairoGraphicsOutput.setLineWidth(cr, 2);
            CairoGraphicsOutput.setLineCap(cr, LINE_CAP_SQUARE);
            CairoGraphicsOutput.setLineJoin(cr, 0);
            CairoGraphicsOutput.setMiterLimit(cr, 4);
            CairoGraphicsOutput.setTolerance(cr, 0.1);
            CairoGraphicsOutput.moveTo(cr, 5, 5);
            CairoGraphicsOutput.lineTo(cr, 15, 5);
            assertTrue(CairoGraphicsOutput.isInStroke(cr, 10, 5.5));
            assertFalse(CairoGraphicsOutput.isInStroke(cr, 10, 7));
            assertRectangle(4, 4, 12, 2, CairoGraphicsOutput.getStrokeExtents(cr));  // square caps add 1 each end
            CairoGraphicsOutput.setColor(cr, 1, 0, 0, 1);
            CairoGraphicsOutput.strokePreserve(cr);
            CairoGraphicsOutput.stroke(cr);
            assertEquals(RED, target.pixel(4, 4));
            assertEquals(RED, target.pixel(15, 5));
            assertEquals(0, target.pixel(16, 5));
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "no dashes: a solid line | ''    | 0 | ##########",
        "two on, two off         | 2,2   | 0 | ##..##..##",
        "offset by one           | 2,2   | 1 | #..##..##.",
        "one length repeats      | 3     | 0 | ###...###.",
    })
    void dashesPatternStrokes(String description, String lengths, double offset, String expected) {
        double[] dashes = lengths.isEmpty() ? new double[0]
                : java.util.Arrays.stream(lengths.split(",")).mapToDouble(Double::parseDouble).toArray();
        double[] copy = dashes.clone();
        try (ImageTarget target = new ImageTarget(10, 3)) {
            long cr = target.context;
            CairoGraphicsOutput.setDash(cr, new double[] {1, 1}, 0);  // replaced by the case's own
            CairoGraphicsOutput.setDash(cr, dashes, offset);
            assertArrayEquals(copy, dashes, description);
            CairoGraphicsOutput.setAntialiasMode(cr, ANTIALIAS_NONE);
            CairoGraphicsOutput.setColor(cr, 0, 0, 1, 1);
            CairoGraphicsOutput.moveTo(cr, 0, 1.5);
            CairoGraphicsOutput.lineTo(cr, 10, 1.5);
            CairoGraphicsOutput.stroke(cr);
            int[] pixels = target.pixels();
            StringBuilder row = new StringBuilder();
            for (int x = 0; x < 10; x++)
                row.append(pixels[10 + x] == BLUE ? '#' : '.');
            assertEquals(expected, row.toString(), description);
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "NaN end angle          | 5     | 0        | NaN       | 1",
        "NaN start angle        | 5     | NaN      | 1         | 1",
        "infinite end angle     | 5     | 0        | Infinity  | 1",
        "infinite start angle   | 5     | -Infinity | 0        | 1",
        "infinite radius        | Infinity | 0     | 1         | 1",
        "NaN radius             | NaN   | 0        | 1         | 1",
        "radius of 1e300        | 1e300 | 0        | 1         | 1",
        "scaled to 1e100        | 1     | 0        | 1         | 1e100",
        "radius of 1e9          | 1e9   | 0        | 1         | 1",
        "just past 2^22         | 4194305 | 0      | 1         | 1",
        "scaled past 2^22       | 1     | 0        | 1         | 4194305",
        "shrunk, still too wide | 1e10  | 0        | 1         | 1e-3",
    })
    void arcsCairoCannotFlattenAreRefused(String description, double radius, double angle1, double angle2,
            double scale) {
        try (ImageTarget target = new ImageTarget(4, 4)) {
            long cr = target.context;
            CairoGraphicsOutput.scale(cr, scale, scale);
            CairoGraphicsOutput.moveTo(cr, 0, 0);
            assertThrows(IllegalArgumentException.class,
                    () -> CairoGraphicsOutput.arc(cr, 0, 0, radius, angle1, angle2), description);
            assertThrows(IllegalArgumentException.class,
                    () -> CairoGraphicsOutput.arcNegative(cr, 0, 0, radius, angle2, angle1), description);
            CairoGraphicsOutput.fill(cr);  // the context is not in error
        }
    }

    @Test
    void largeArcsAndArcsToTheCentreAreStillDrawn() {
        try (ImageTarget target = new ImageTarget(10, 10)) {
            long cr = target.context;
            assertDoesNotThrow(() -> CairoGraphicsOutput.arc(cr, 0, 0, 4194304, 0, 1));
            CairoGraphicsOutput.save(cr);
            CairoGraphicsOutput.scale(cr, 1e-3, 1e-3);
            assertDoesNotThrow(() -> CairoGraphicsOutput.arc(cr, 0, 0, 4e9, 0, 1));
            CairoGraphicsOutput.restore(cr);
            // A radius of 0 or less is a line to the centre, whatever its size.
            assertDoesNotThrow(() -> CairoGraphicsOutput.arcNegative(cr, 5, 5, -1e300, 0, 1));
            CairoGraphicsOutput.stroke(cr);
        }
    }

    @Test
    void arcsWithAnglesFarApartAreDrawnInTime() throws Exception {
        // In a JVM of its own: cairo aborts on spans that overflow, fills many turns for ever, and
        // recurses for ever on a few steps between large angles.
        FarReachingDrawings.assertChildRuns("arcs", 202, "taken");
    }

    /** The pixels of an arc of the span filled by the rule, or stroked (rule -1), in a 40 x 40 target. */
    static int[] arcPixels(boolean forward, double start, double span, int rule) {
        try (ImageTarget target = new ImageTarget(40, 40)) {
            long cr = target.context;
            if (forward)
                CairoGraphicsOutput.arc(cr, 20, 20, 15, start, start + span);
            else
                CairoGraphicsOutput.arcNegative(cr, 20, 20, 15, start, start - span);
            if (rule < 0) {
                CairoGraphicsOutput.stroke(cr);
            } else {
                CairoGraphicsOutput.setFillRule(cr, rule);
                CairoGraphicsOutput.fill(cr);
            }
            return target.pixels();
        }
    }

    @ParameterizedTest(name = "{0} full turns, forward {1}")
    @CsvSource({"3, true", "4, true", "1000, true", "1001, true", "1001, false", "1000, false"})
    void arcsOfManyTurnsDrawWhatOneOrTwoTurnsDraw(int turns, boolean forward) {
        // Each turn beyond the first adds one to the winding of the whole disc: even-odd fills
        // see how many there are modulo 2. Antialiased edges take a little more coverage from each
        // turn's slightly different flattening (strokes of 1000 turns up to 15 levels), so pixels are
        // compared within 32 levels: a wrong end or winding changes them by far more.
        double turn = 2 * Math.PI;
        int few = turns % 2 == 0 ? 2 : 1;
        for (int rule : new int[] {-1, 0, FILL_RULE_EVEN_ODD}) {
            int[] many = arcPixels(forward, 0.5, turns * turn + 1, rule);
            int[] expected = arcPixels(forward, 0.5, few * turn + 1, rule);
            for (int i = 0; i < many.length; i++)
                ImageTarget.assertArgbNear(expected[i], many[i], 32, turns + " turns, rule " + rule + ", pixel " + i);
        }
    }

    @Test
    void queriesOfRandomDrawingsAllFinish() throws Exception {
        // In a JVM of its own: a query that does not finish within a second ends it with status 3.
        ExternalTools.Result result = ExternalTools.runJava(null, RandomDrawingScripts.class.getName(), "1", "300");
        assertEquals(0, result.exitStatus, result.output);
        assertEquals("arcs refused true, drawn true\n", result.output);
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({"NaN", "Infinity", "-Infinity", "0", "-0.0", "-1"})
    void tolerancesCairoCannotMeetAreRefused(double tolerance) {
        try (ImageTarget target = new ImageTarget(10, 10)) {
            long cr = target.context;
            assertThrows(IllegalArgumentException.class, () -> CairoGraphicsOutput.setTolerance(cr, tolerance));
            // The tolerance before stays: curves and arcs are still flattened, and the context is fine.
            CairoGraphicsOutput.arc(cr, 5, 5, 3, 0, 2 * Math.PI);
            CairoGraphicsOutput.moveTo(cr, 0, 0);
            CairoGraphicsOutput.curveTo(cr, 0, 10, 10, 10, 10, 0);
            DoubleRectangle extents = CairoGraphicsOutput.getFillExtents(cr);
            assertEquals(0, extents.mX, 0.01);
            assertEquals(10, extents.mWidth, 0.01);
            CairoGraphicsOutput.fill(cr);
        }
        try (ImageTarget target = new ImageTarget(10, 10)) {
            assertDoesNotThrow(() -> CairoGraphicsOutput.setTolerance(target.context, Double.MIN_VALUE));
            assertDoesNotThrow(() -> CairoGraphicsOutput.setTolerance(target.context, 1e300));
        }
    }

    @Test
    void negativeDashLengthsPutTheContextInError() {
        try (ImageTarget target = new ImageTarget(4, 4)) {
            double[] dashes = {1, -1};
            CairoException e = assertThrows(CairoException.class,
                    () -> CairoGraphicsOutput.setDash(target.context, dashes, 0));
            assertTrue(e.getMessage().contains("dash"), e.getMessage());
            assertArrayEquals(new double[] {1, -1}, dashes);
        }
    }

    @Test
    void restoreWithoutSaveBreaksTheContextForGood() {
        try (ImageTarget target = new ImageTarget(4, 4)) {
            long cr = target.context;
            CairoGraphicsOutput.save(cr);
            CairoGraphicsOutput.restore(cr);
            CairoException first = assertThrows(CairoException.class, () -> CairoGraphicsOutput.restore(cr));
            // Calls that test the status raise again; the others stay silent.
            for (Runnable call : new Runnable[] {
                    () -> CairoGraphicsOutput.save(cr), () -> CairoGraphicsOutput.paint(cr),
                    () -> CairoGraphicsOutput.moveTo(cr, 1, 1), () -> CairoGraphicsOutput.setLineWidth(cr, 2),
                    () -> CairoGraphicsOutput.setColor(cr, 1, 1, 1, 1), () -> CairoGraphicsOutput.setFillRule(cr, 0)}) {
                assertEquals(first.getMessage(), assertThrows(CairoException.class, call::run).getMessage());
            }
            for (Runnable call : new Runnable[] {
                    () -> CairoGraphicsOutput.translate(cr, 1, 1), () -> CairoGraphicsOutput.scale(cr, 2, 2),
                    () -> CairoGraphicsOutput.rotate(cr, 1), () -> CairoGraphicsOutput.isInFill(cr, 0, 0),
                    () -> CairoGraphicsOutput.getClipBounds(cr)}) {
                assertDoesNotThrow(call::run);
            }
            // An extent query still returns its object along with the exception.
            assertThrows(CairoException.class, () -> CairoGraphicsOutput.getFillExtents(cr));
        }
    }

    @Test
    void saveAndRestoreKeepTheStateBetween() {
        try (ImageTarget target = new ImageTarget(4, 1)) {
            long cr = target.context;
            CairoGraphicsOutput.setColor(cr, 1, 0, 0, 1);
            CairoGraphicsOutput.save(cr);
            CairoGraphicsOutput.setColor(cr, 0, 1, 0, 1);
            CairoGraphicsOutput.translate(cr, 2, 0);
            CairoGraphicsOutput.restore(cr);
            CairoGraphicsOutput.rectangle(cr, 0, 0, 1, 1);
            CairoGraphicsOutput.fill(cr);
            assertEquals(RED, target.pixel(0, 0));
        }
    }

    @Test
    void pathsOfABrokenContextAreNotLeft() throws Exception {
        // cairo makes a path in error for a broken context; the exception keeps it from Java,
        // which could never free it. A preloaded count reports the paths left at exit.
        ExternalTools.Result result = GraphicsChildJvm.runWithPreload(System.getProperty("vexmar.graphics.pathcount"),
                "paths-of-a-broken-context");
        assertEquals(0, result.exitStatus, result.output);
        assertEquals("raised com.vexmar.graphics.cairo.CairoException\n".repeat(20) + "paths not destroyed: 0\n",
                result.output);
    }

    @Test
    void fillRectangleLeavesItsColourAndTakesTheCurrentPath() {
        try (ImageTarget target = new ImageTarget(10, 1)) {
            long cr = target.context;
            CairoGraphicsOutput.rectangle(cr, 0, 0, 2, 1);  // filled along with the rectangle
            CairoGraphicsOutput.fillRectangle(cr, 5, 0, 2, 1, 0, 1, 0, 1);
            assertRectangle(0, 0, 0, 0, CairoGraphicsOutput.getFillExtents(cr));
            CairoGraphicsOutput.rectangle(cr, 8, 0, 1, 1);
            CairoGraphicsOutput.fill(cr);  // in the colour fillRectangle left
            int[] pixels = target.pixels();
            assertEquals(GREEN, pixels[0]);
            assertEquals(0, pixels[3]);
            assertEquals(GREEN, pixels[5]);
            assertEquals(GREEN, pixels[8]);
        }
    }

    @Test
    void copiedPathsAppendAndAreFreed() {
        try (ImageTarget target = new ImageTarget(10, 10)) {
            long cr = target.context;
            CairoGraphicsOutput.arc(cr, 5, 5, 3, 0, Math.PI);
            CairoGraphicsOutput.arcNegative(cr, 5, 5, 3, Math.PI, 0);
            long path = CairoGraphicsOutput.copyPath(cr);
            long flat = CairoGraphicsOutput.copyPathFlat(cr);
            DoubleRectangle extents = CairoGraphicsOutput.getFillExtents(cr);
            for (long copy : new long[] {path, flat}) {
                CairoGraphicsOutput.newPath(cr);
                CairoGraphicsOutput.newSubPath(cr);
                CairoGraphicsOutput.appendPath(cr, copy);
                DoubleRectangle again = CairoGraphicsOutput.getFillExtents(cr);
                assertEquals(extents.mX, again.mX, 0.05);
                assertEquals(extents.mWidth, again.mWidth, 0.1);
                CairoPath.dispose(copy);
            }
        }
    }

    @Test
    void paintingWithAlphaOperatorsAndMasks() {
        try (ImageTarget target = new ImageTarget(4, 1); ImageTarget mask = new ImageTarget(2, 1)) {
            long cr = target.context;
            CairoGraphicsOutput.setColor(cr, 0, 0, 1, 1);
            CairoGraphicsOutput.paintWithAlpha(cr, 0.5);
            assertEquals(0x80, target.pixel(0, 0) >>> 24);  // premultiplied: half blue, half alpha
            assertEquals(0x80, target.pixel(0, 0) & 0xFF);

            CairoGraphicsOutput.setOperator(cr, OPERATOR_CLEAR);
            CairoGraphicsOutput.paint(cr);
            assertEquals(0, target.pixel(3, 0));

            CairoGraphicsOutput.fillRectangle(mask.context, 0, 0, 1, 1, 1, 1, 1, 1);
            CairoSurface.flush(mask.surface);
            CairoGraphicsOutput.setOperator(cr, 2);  // over
            CairoGraphicsOutput.setColor(cr, 1, 0, 0, 1);
            CairoGraphicsOutput.mask(cr, mask.surface, 1, 0);
            int[] pixels = target.pixels();
            assertArrayEquals(new int[] {0, RED, 0, 0}, pixels);
        }
    }

    @Test
    void imageFilterActsOnTheCurrentSource() {
        try (ImageTarget source = new ImageTarget(2, 1); ImageTarget target = new ImageTarget(8, 1)) {
            CairoGraphicsOutput.fillRectangle(source.context, 0, 0, 1, 1, 1, 0, 0, 1);
            CairoGraphicsOutput.fillRectangle(source.context, 1, 0, 1, 1, 0, 0, 1, 1);
            CairoSurface.flush(source.surface);
            long cr = target.context;
            CairoGraphicsOutput.scale(cr, 4, 1);

            CairoGraphicsOutput.setSourceSurface(cr, source.surface, 0, 0);
            CairoGraphicsOutput.paint(cr);
            int smooth = target.pixel(3, 0);  // between the two source pixels, blended
            assertNotEquals(RED, smooth);

            CairoGraphicsOutput.setSourceSurface(cr, source.surface, 0, 0);
            CairoGraphicsOutput.setImageFilter(cr, FILTER_NEAREST);
            CairoGraphicsOutput.paint(cr);
            assertEquals(RED, target.pixel(3, 0));
            assertEquals(BLUE, target.pixel(4, 0));

            // A new source starts with cairo's default filter again.
            CairoGraphicsOutput.setColor(cr, 0, 0, 0, 0);
            CairoGraphicsOutput.setSourceSurface(cr, source.surface, 0, 0);
            CairoGraphicsOutput.paint(cr);
            assertEquals(smooth, target.pixel(3, 0));
        }
    }

    @Test
    void patternSourcesAreUsedNotTaken() {
        try (ImageTarget target = new ImageTarget(2, 1)) {
            long pattern = CairoGradientPattern.createLinearGradientPattern(0, 0, 2, 0);
            CairoGradientPattern.addColorStopRGB(pattern, 0, 0, 1, 0);
            CairoGradientPattern.addColorStopRGB(pattern, 1, 0, 1, 0);
            CairoGraphicsOutput.setColor(target.context, pattern);
            CairoPattern.dispose(pattern);  // the context holds its own reference
            CairoGraphicsOutput.paint(target.context);
            assertEquals(GREEN, target.pixel(1, 0));
        }
    }

    @Test
    void modesOutsideCairosEnumerationsAreRefused() {
        try (ImageTarget target = new ImageTarget(2, 2)) {
            long cr = target.context;
            java.util.List<Consumer<Integer>> setters = java.util.List.of(
                    v -> CairoGraphicsOutput.setFillRule(cr, v), v -> CairoGraphicsOutput.setLineCap(cr, v),
                    v -> CairoGraphicsOutput.setLineJoin(cr, v), v -> CairoGraphicsOutput.setOperator(cr, v),
                    v -> CairoGraphicsOutput.setAntialiasMode(cr, v), v -> CairoGraphicsOutput.setImageFilter(cr, v));
            for (Consumer<Integer> set : setters) {
                assertThrows(IllegalArgumentException.class, () -> set.accept(-1));
                assertThrows(IllegalArgumentException.class, () -> set.accept(1000));
                set.accept(0);
            }
            CairoGraphicsOutput.paint(cr);  // the context is not in error
        }
    }

    @Test
    void nullArgumentsRaiseNullPointerException() {
        try (ImageTarget target = new ImageTarget(2, 2)) {
            long cr = target.context;
            for (Runnable call : new Runnable[] {
                    () -> CairoGraphicsOutput.paint(0), () -> CairoGraphicsOutput.dispose(0),
                    () -> CairoGraphicsOutput.translate(0, 1, 1), () -> CairoGraphicsOutput.create(0),
                    () -> CairoGraphicsOutput.getFillExtents(0), () -> CairoGraphicsOutput.isInFill(0, 1, 1),
                    () -> CairoGraphicsOutput.setColor(cr, 0L), () -> CairoGraphicsOutput.setFontFace(cr, 0),
                    () -> CairoGraphicsOutput.setScaledFont(cr, 0), () -> CairoGraphicsOutput.appendPath(cr, 0),
                    () -> CairoGraphicsOutput.mask(cr, 0, 0, 0), () -> CairoGraphicsOutput.setSourceSurface(cr, 0, 0, 0),
                    () -> CairoGraphicsOutput.showText(cr, null), () -> CairoGraphicsOutput.getTextExtents(cr, null),
                    () -> CairoGraphicsOutput.setDash(cr, null, 0),
                    () -> CairoGraphicsOutput.convertPositionToSurfacePosition(cr, null)}) {
                assertThrows(NullPointerException.class, call::run);
            }
            CairoGraphicsOutput.paint(cr);
        }
    }
}
