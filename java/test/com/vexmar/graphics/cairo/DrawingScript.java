package com.vexmar.graphics.cairo;

import com.vexmar.test.ExternalTools;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Drawing steps run two ways on a transparent image of the same size: through glimrel's natives,
 * and by plain cairo in the reference program (graphics/test/support/CairoReference.c, which lists
 * the steps). Each way gives the pixels and the answers of the queries in the script.
 */
public final class DrawingScript {
    private final List<String> names = new ArrayList<>();
    private final List<double[]> numbers = new ArrayList<>();

    /** What a script drew: 0xAARRGGBB pixels row by row, and the answers of its queries in order. */
    public static final class Drawn {
        public final int[] pixels;
        public final List<String> answers;

        Drawn(int[] pixels, List<String> answers) {
            this.pixels = pixels;
            this.answers = answers;
        }
    }

    public DrawingScript step(String name, double... values) {
        names.add(name);
        numbers.add(values);
        return this;
    }

    /** The steps as the reference program reads them, one per line, numbers exact. */
    public String text() {
        StringBuilder text = new StringBuilder();
        for (int i = 0; i < names.size(); i++) {
            text.append(names.get(i));
            for (double value : numbers.get(i))
                text.append(' ').append(Double.toString(value));
            text.append('\n');
        }
        return text.toString();
    }

    /** Runs the steps on a context of glimrel's. */
    public Drawn onGlimrel(int width, int height) {
        List<String> answers = new ArrayList<>();
        long mesh = CairoMeshPattern.createMeshPattern();
        try (ImageTarget target = new ImageTarget(width, height)) {
            for (int i = 0; i < names.size(); i++)
                run(target.context, mesh, names.get(i), numbers.get(i), answers);
            return new Drawn(target.pixels(), answers);
        } finally {
            CairoPattern.dispose(mesh);
        }
    }

    /** Runs the steps with plain cairo. */
    public Drawn onCairo(int width, int height) throws Exception {
        Path script = Files.createTempFile("glimrel-script", ".txt");
        Path pixelFile = Files.createTempFile("glimrel-pixels", ".raw");
        try {
            Files.writeString(script, text());
            String reference = System.getProperty("vexmar.graphics.cairoreference");
            ExternalTools.Result result = ExternalTools.run(List.of(reference, Integer.toString(width),
                    Integer.toString(height), script.toString(), pixelFile.toString()));
            if (result.exitStatus != 0)
                throw new AssertionError("the reference failed: " + result.output + "\n" + text());
            byte[] bytes = Files.readAllBytes(pixelFile);
            int[] pixels = new int[width * height];
            for (int i = 0; i < pixels.length; i++)  // blue, green, red, alpha in memory
                pixels[i] = (bytes[4 * i] & 0xFF) | (bytes[4 * i + 1] & 0xFF) << 8 | (bytes[4 * i + 2] & 0xFF) << 16
                        | (bytes[4 * i + 3] & 0xFF) << 24;
            List<String> answers = result.output.isEmpty() ? List.of()
                    : Arrays.asList(result.output.split("\n"));
            return new Drawn(pixels, answers);
        } finally {
            Files.deleteIfExists(script);
            Files.deleteIfExists(pixelFile);
        }
    }

    /** How many pixels differ by more than the tolerance in a byte, and the first of them. */
    public static String differences(int[] expected, int[] actual, int width, int tolerance) {
        int count = 0;
        int first = -1;
        for (int i = 0; i < expected.length; i++) {
            for (int shift = 0; shift < 32; shift += 8) {
                if (Math.abs((expected[i] >>> shift & 0xFF) - (actual[i] >>> shift & 0xFF)) > tolerance) {
                    if (count++ == 0)
                        first = i;
                    break;
                }
            }
        }
        if (count == 0)
            return "";
        return String.format("%d pixels differ by more than %d, the first at (%d, %d): %08X, cairo %08X", count,
                tolerance, first % width, first / width, actual[first], expected[first]);
    }

    private static void run(long cr, long mesh, String name, double[] n, List<String> answers) {
        switch (name) {
            case "arc": CairoGraphicsOutput.arc(cr, n[0], n[1], n[2], n[3], n[4]); break;
            case "arcNegative": CairoGraphicsOutput.arcNegative(cr, n[0], n[1], n[2], n[3], n[4]); break;
            case "rectangle": CairoGraphicsOutput.rectangle(cr, n[0], n[1], n[2], n[3]); break;
            case "moveTo": CairoGraphicsOutput.moveTo(cr, n[0], n[1]); break;
            case "lineTo": CairoGraphicsOutput.lineTo(cr, n[0], n[1]); break;
            case "newPath": CairoGraphicsOutput.newPath(cr); break;
            case "newSubPath": CairoGraphicsOutput.newSubPath(cr); break;
            case "closePath": CairoGraphicsOutput.closePath(cr); break;
            case "fill": CairoGraphicsOutput.fill(cr); break;
            case "fillPreserve": CairoGraphicsOutput.fillPreserve(cr); break;
            case "stroke": CairoGraphicsOutput.stroke(cr); break;
            case "clip": CairoGraphicsOutput.clip(cr); break;
            case "paint": CairoGraphicsOutput.paint(cr); break;
            case "save": CairoGraphicsOutput.save(cr); break;
            case "restore": CairoGraphicsOutput.restore(cr); break;
            case "setFillRule": CairoGraphicsOutput.setFillRule(cr, (int) n[0]); break;
            case "setLineWidth": CairoGraphicsOutput.setLineWidth(cr, n[0]); break;
            case "setLineCap": CairoGraphicsOutput.setLineCap(cr, (int) n[0]); break;
            case "setDash": CairoGraphicsOutput.setDash(cr, Arrays.copyOfRange(n, 1, n.length), n[0]); break;
            case "setColor": CairoGraphicsOutput.setColor(cr, n[0], n[1], n[2], n[3]); break;
            case "translate": CairoGraphicsOutput.translate(cr, n[0], n[1]); break;
            case "scale": CairoGraphicsOutput.scale(cr, n[0], n[1]); break;
            case "rotate": CairoGraphicsOutput.rotate(cr, n[0]); break;
            case "setTolerance": CairoGraphicsOutput.setTolerance(cr, n[0]); break;
            case "isInFill": answers.add(Boolean.toString(CairoGraphicsOutput.isInFill(cr, n[0], n[1]))); break;
            case "isInStroke": answers.add(Boolean.toString(CairoGraphicsOutput.isInStroke(cr, n[0], n[1]))); break;
            case "meshBegin": CairoMeshPattern.beginPatch(mesh); break;
            case "meshMoveTo": CairoMeshPattern.moveTo(mesh, n[0], n[1]); break;
            case "meshLineTo": CairoMeshPattern.lineTo(mesh, n[0], n[1]); break;
            case "meshCurveTo": CairoMeshPattern.curveTo(mesh, n[0], n[1], n[2], n[3], n[4], n[5]); break;
            case "meshCorner": CairoMeshPattern.setCornerColor(mesh, (int) n[0], n[1], n[2], n[3], n[4]); break;
            case "meshEnd": CairoMeshPattern.endPatch(mesh); break;
            case "setMesh": CairoGraphicsOutput.setColor(cr, mesh); break;
            default: throw new IllegalArgumentException("unknown step " + name);
        }
    }
}
