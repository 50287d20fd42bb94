package com.vexmar.graphics.cairo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vexmar.test.ExternalTools;
import java.util.ArrayList;
import java.util.List;

/**
 * Arcs whose angles lie far apart or far out, and mesh patches with far-away points, each drawn on
 * a context of its own; cairo aborts on some, recurses until the stack ends on some and takes
 * practically for ever on others. In a JVM of its own, under a watchdog of 5 s per call. Prints
 * one line per case: what the drawing calls gave.
 */
public final class FarReachingDrawings {
    private FarReachingDrawings() {}

    private static final CallWatchdog WATCHDOG = new CallWatchdog(5_000_000_000L);

    /** Angles at which one step between doubles is 4 or more: a span of a few steps is over pi. */
    static final double[] LARGE_ANGLES = {2e16, 5e16, 1e17, 1e18};

    /**
     * Argument: "arcs", "meshes", or "large-angles" followed by the reference program (see
     * largeAngles).
     */
    public static void main(String[] args) throws Exception {
        CairoGraphicsOutput.init();
        if (args[0].equals("large-angles")) {
            System.setProperty("vexmar.graphics.cairoreference", args[1]);
            largeAngles();
            return;
        }
        try (ImageTarget target = new ImageTarget(100, 100)) {
            if (args[0].equals("arcs"))
                arcs(target.surface);
            else
                meshes(target.surface);
        }
    }

    /**
     * Arcs whose spans overflow, and 48 arcs of a few steps between doubles at each large angle: from
     * the angle and from its negative, forward and backward, by arc and arcNegative.
     */
    private static void arcs(long surface) {
        List<double[]> angles = new ArrayList<>(List.of(new double[][] {
                {-1e308, 1e308}, {1e308, -1e308}, {-1e20, 1e20}, {1e20, -1e20}, {-1e6, 1e6}}));
        for (double size : LARGE_ANGLES) {
            for (double start : new double[] {size, -size}) {
                for (int steps = 1; steps <= 6; steps++) {
                    angles.add(new double[] {start, start + steps * Math.ulp(start)});
                    angles.add(new double[] {start, start - steps * Math.ulp(start)});
                }
            }
        }
        for (double[] a : angles) {
            for (boolean forward : new boolean[] {true, false}) {
                String what = (forward ? "arc(" : "arcNegative(") + a[0] + ", " + a[1] + ")";
                long cr = CairoGraphicsOutput.create(surface);
                RuntimeException refused = WATCHDOG.run(what, () -> {
                    if (forward)
                        CairoGraphicsOutput.arc(cr, 50, 50, 10, a[0], a[1]);
                    else
                        CairoGraphicsOutput.arcNegative(cr, 50, 50, 10, a[0], a[1]);
                });
                report(what, refused, cr);
            }
        }
    }

    /**
     * Patches with a corner far out, and patches with a corner on the target and the others so far
     * out that cairo's splits go deeper than its stack.
     */
    private static void meshes(long surface) {
        List<String> cases = new ArrayList<>();
        for (double x : new double[] {1e8, 1e10, 1e15, 1e30, 1e308})
            cases.add("a corner at x " + x);
        for (double x : new double[] {1e100, 1e300})
            cases.add("three corners at " + x);
        for (String what : cases) {
            double x = Double.parseDouble(what.substring(what.lastIndexOf(' ') + 1));
            long cr = CairoGraphicsOutput.create(surface);
            long mesh = what.startsWith("a corner") ? meshWithCornerAt(x) : meshWithThreeCornersAt(x);
            RuntimeException refused = WATCHDOG.run(what, () -> CairoGraphicsOutput.setColor(cr, mesh));
            CairoPattern.dispose(mesh);
            report(what, refused, cr);
        }
    }

    /**
     * Runs the cases of the kind in a child JVM under -Xcheck:jni, and fails unless it ends normally
     * with the number of lines, each ending in the outcome and the drawing calls after it returning.
     */
    public static void assertChildRuns(String kind, int cases, String outcome) throws Exception {
        ExternalTools.Result result = ExternalTools.runJava(null, FarReachingDrawings.class.getName(), kind);
        assertEquals(0, result.exitStatus, result.output);
        String[] lines = result.output.split("\n");
        assertEquals(cases, lines.length, result.output);
        for (String line : lines)
            assertTrue(line.endsWith(": " + outcome + ", paint returned, fillPreserve returned, stroke returned"),
                    line);
    }

    /** A mesh of one patch: the square (0, 0) to (100, 100) with its second corner moved to (x, 0), green at (0, 0). */
    public static long meshWithCornerAt(double x) {
        long mesh = CairoMeshPattern.createMeshPattern();
        CairoMeshPattern.beginPatch(mesh);
        CairoMeshPattern.moveTo(mesh, 0, 0);
        CairoMeshPattern.lineTo(mesh, x, 0);
        CairoMeshPattern.lineTo(mesh, 100, 100);
        CairoMeshPattern.lineTo(mesh, 0, 100);
        CairoMeshPattern.setCornerColor(mesh, 0, 0, 1, 0, 1);
        CairoMeshPattern.endPatch(mesh);
        return mesh;
    }

    /** A mesh of one patch: the square (10, 10) to (x, x), red at (10, 10). */
    static long meshWithThreeCornersAt(double x) {
        long mesh = CairoMeshPattern.createMeshPattern();
        CairoMeshPattern.beginPatch(mesh);
        CairoMeshPattern.moveTo(mesh, 10, 10);
        CairoMeshPattern.lineTo(mesh, x, 10);
        CairoMeshPattern.lineTo(mesh, x, x);
        CairoMeshPattern.lineTo(mesh, 10, x);
        CairoMeshPattern.setCornerColor(mesh, 0, 1, 0, 0, 1);
        CairoMeshPattern.endPatch(mesh);
        return mesh;
    }

    /**
     * Arcs of a few steps between doubles at large angles, stroked through glimrel beside cairo's
     * stroke of the same arc from the start angle's place on the circle (its sine and cosine), with
     * the same span: one line per arc, "same" or how the pixels differ.
     */
    private static void largeAngles() throws Exception {
        // Spans of at most 41 turns, which the reference draws as they are.
        for (double size : new double[] {1e16, 2e16, 1e17, 1e18}) {
            for (int steps : new int[] {1, 2, -1}) {
                for (boolean forward : new boolean[] {true, false}) {
                    double start = forward ? size : -size;
                    double end = start + steps * Math.ulp(start);
                    double place = Math.atan2(Math.sin(start), Math.cos(start));
                    String name = forward ? "arc" : "arcNegative";
                    String what = name + "(" + start + ", " + end + ")";
                    DrawingScript.Drawn[] ours = new DrawingScript.Drawn[1];
                    RuntimeException raised =
                            WATCHDOG.run(what, () -> ours[0] = strokedArc(name, start, end).onGlimrel(60, 60));
                    String outcome = "raised " + raised;
                    if (raised == null) {
                        int[] cairo = strokedArc(name, place, place + (end - start)).onCairo(60, 60).pixels;
                        outcome = DrawingScript.differences(cairo, ours[0].pixels, 60, 0);
                    }
                    System.out.println(what + ": " + (outcome.isEmpty() ? "same" : outcome));
                }
            }
        }
    }

    private static DrawingScript strokedArc(String name, double start, double end) {
        return new DrawingScript().step("setColor", 1, 1, 1, 1).step("setLineWidth", 3).step("moveTo", 30, 30)
                .step(name, 30, 30, 20, start, end).step("lineTo", 55, 5).step("stroke");
    }

    /** The case's outcome, after the drawing calls that follow it on the context. */
    private static void report(String what, RuntimeException refused, long cr) {
        StringBuilder line = new StringBuilder(what).append(": ");
        line.append(refused == null ? "taken" : refused.getClass().getSimpleName());
        for (String call : new String[] {"paint", "fillPreserve", "stroke"}) {
            RuntimeException raised = WATCHDOG.run(what + " " + call, () -> {
                switch (call) {
                    case "paint": CairoGraphicsOutput.paint(cr); break;
                    case "fillPreserve": CairoGraphicsOutput.fillPreserve(cr); break;
                    default: CairoGraphicsOutput.stroke(cr); break;
                }
            });
            line.append(", ").append(call).append(raised == null ? " returned" : " raised " + raised);
        }
        CairoGraphicsOutput.dispose(cr);
        System.out.println(line);
    }
}
