package com.vexmar.graphics.cairo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vexmar.test.ExternalTools;

/**
 * Arcs whose angles lie far apart, and mesh patches with far-away points, each drawn on a context
 * of its own; cairo aborts on some and takes practically for ever on others. In a JVM of its own,
 * under a watchdog of 5 s per call. Prints one line per case: what the drawing calls gave.
 */
public final class FarReachingDrawings {
    private FarReachingDrawings() {}

    private static final CallWatchdog WATCHDOG = new CallWatchdog(5_000_000_000L);

    /** Argument: "arcs" or "meshes". */
    public static void main(String[] args) {
        CairoGraphicsOutput.init();
        try (ImageTarget target = new ImageTarget(100, 100)) {
            if (args[0].equals("arcs"))
                arcs(target.surface);
            else
                meshes(target.surface);
        }
    }

    private static void arcs(long surface) {
        double[][] angles = {{-1e308, 1e308}, {1e308, -1e308}, {-1e20, 1e20}, {1e20, -1e20}, {-1e6, 1e6}};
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

    private static void meshes(long surface) {
        for (double x : new double[] {1e8, 1e10, 1e15, 1e30, 1e308}) {
            String what = "a corner at x " + x;
            long cr = CairoGraphicsOutput.create(surface);
            long mesh = meshWithCornerAt(x);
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
