package com.vexmar.graphics.cairo;

import java.util.Locale;
import java.util.Random;

/**
 * Random drawing scripts (paths, arcs, curves, transforms, tolerances and line widths at every
 * magnitude), each followed by the extent and hit-test queries. cairo does not fail on a path it
 * cannot flatten in time, it keeps going: so this runs in a JVM of its own, where a watchdog ends the
 * process with status 3 and the script when one query runs longer than a second.
 */
public final class RandomDrawingScripts {
    private RandomDrawingScripts() {}

    private static CallWatchdog watchdog;

    /** Arguments: the first seed and the number of scripts. */
    public static void main(String[] args) {
        CairoGraphicsOutput.init();
        int first = Integer.parseInt(args[0]);
        int count = Integer.parseInt(args[1]);
        watchdog = new CallWatchdog(1_000_000_000L);
        int[] arcs = new int[2];  // refused, drawn
        try (ImageTarget target = new ImageTarget(16, 16)) {
            for (int seed = first; seed < first + count; seed++)
                run(target.surface, seed, arcs);
        }
        System.out.println("arcs refused " + (arcs[0] > 0) + ", drawn " + (arcs[1] > 0));
    }

    private static void run(long surface, int seed, int[] arcs) {
        Random random = new Random(seed);
        StringBuilder script = new StringBuilder("seed " + seed + ":");
        long cr = CairoGraphicsOutput.create(surface);
        try {
            int steps = 1 + random.nextInt(6);
            for (int i = 0; i < steps; i++)
                step(cr, random, script, arcs);
            double x = coordinate(random);
            double y = coordinate(random);
            query(script + " getFillExtents", () -> CairoGraphicsOutput.getFillExtents(cr));
            query(script + " getStrokeExtents", () -> CairoGraphicsOutput.getStrokeExtents(cr));
            query(script + " isInFill", () -> CairoGraphicsOutput.isInFill(cr, x, y));
            query(script + " isInStroke", () -> CairoGraphicsOutput.isInStroke(cr, x, y));
        } finally {
            CairoGraphicsOutput.dispose(cr);
        }
    }

    private static void step(long cr, Random random, StringBuilder script, int[] arcs) {
        double a = coordinate(random);
        double b = coordinate(random);
        switch (random.nextInt(8)) {
            case 0:
            case 1: {
                double radius = magnitude(random, -3, 12);
                double angle1 = random.nextDouble() * 7;
                double angle2 = random.nextDouble() * 7;
                script.append(String.format(Locale.ROOT, " arc(%g, %g, %g, %g, %g)", a, b, radius, angle1, angle2));
                try {
                    CairoGraphicsOutput.arc(cr, a, b, radius, angle1, angle2);
                    arcs[1]++;
                } catch (IllegalArgumentException refused) {
                    arcs[0]++;
                }
                break;
            }
            case 2:
                script.append(String.format(Locale.ROOT, " lineTo(%g, %g)", a, b));
                CairoGraphicsOutput.lineTo(cr, a, b);
                break;
            case 3: {
                double c = coordinate(random);
                double d = coordinate(random);
                double e = coordinate(random);
                double f = coordinate(random);
                script.append(String.format(Locale.ROOT, " curveTo(%g, %g, %g, %g, %g, %g)", a, b, c, d, e, f));
                CairoGraphicsOutput.curveTo(cr, a, b, c, d, e, f);
                break;
            }
            case 4: {
                double sx = magnitude(random, -3, 3);
                double sy = magnitude(random, -3, 3);
                script.append(String.format(Locale.ROOT, " scale(%g, %g)", sx, sy));
                CairoGraphicsOutput.scale(cr, sx, sy);
                break;
            }
            case 5: {
                double angle = random.nextDouble() * 7;
                script.append(String.format(Locale.ROOT, " rotate(%g)", angle));
                CairoGraphicsOutput.rotate(cr, angle);
                break;
            }
            case 6: {
                double tolerance = magnitude(random, -1.3, 1);
                script.append(String.format(Locale.ROOT, " setTolerance(%g)", tolerance));
                CairoGraphicsOutput.setTolerance(cr, tolerance);
                break;
            }
            default: {
                double width = magnitude(random, -2, 3);
                script.append(String.format(Locale.ROOT, " setLineWidth(%g)", width));
                CairoGraphicsOutput.setLineWidth(cr, width);
                break;
            }
        }
    }

    /** 10 to a power evenly between the two. */
    private static double magnitude(Random random, double lowestPower, double highestPower) {
        return Math.pow(10, lowestPower + random.nextDouble() * (highestPower - lowestPower));
    }

    private static double coordinate(Random random) {
        return (random.nextBoolean() ? 1 : -1) * magnitude(random, -2, 12);
    }

    private static void query(String what, Runnable call) {
        watchdog.run(what, call);  // a context in error reports it; only the time matters here
    }
}
