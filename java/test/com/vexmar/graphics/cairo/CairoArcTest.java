package com.vexmar.graphics.cairo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vexmar.test.ExternalTools;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Arcs of many turns drawn through glimrel beside the same drawing by plain cairo. */
class CairoArcTest {
    static final double TURN = 2 * Math.PI;
    static final int EVEN_ODD = 1;
    static final int ROUND_CAP = 1;

    @BeforeAll
    static void init() {
        CairoGraphicsOutput.init();
    }

    /** Fails unless glimrel's pixels and answers differ from cairo's by the tolerance at most. */
    static void assertDrawnAsCairo(DrawingScript script, int width, int height, int tolerance) throws Exception {
        DrawingScript.Drawn ours = script.onGlimrel(width, height);
        DrawingScript.Drawn cairo = script.onCairo(width, height);
        assertEquals("", DrawingScript.differences(cairo.pixels, ours.pixels, width, tolerance), script.text());
        assertEquals(cairo.answers, ours.answers, script.text());
    }

    /** A path of an arc of many turns and parts wound the other way, with the fill tested at the points. */
    static DrawingScript windingPath(String shape) {
        DrawingScript script = new DrawingScript();
        switch (shape) {
            case "hole":  // 3 turns around a circle drawn backwards: winding 2 inside it
                script.step("arc", 50, 50, 40, 0, 3 * TURN).step("newSubPath")
                        .step("arcNegative", 50, 50, 20, 0, -TURN);
                break;
            case "rectangle":  // 3.25 turns around a rectangle wound against them
                script.step("arc", 50, 50, 40, 0.3, 0.3 + 3.25 * TURN).step("moveTo", 30, 30).step("lineTo", 30, 70)
                        .step("lineTo", 70, 70).step("lineTo", 70, 30).step("closePath");
                break;
            default:  // 4 turns around two backward circles that overlap: winding 2 where they do
                script.step("arc", 50, 50, 40, 0, 4 * TURN).step("newSubPath").step("arcNegative", 42, 50, 16, 0, -TURN)
                        .step("newSubPath").step("arcNegative", 58, 50, 16, 0, -TURN);
                break;
        }
        return script.step("isInFill", 50, 50).step("isInFill", 50, 35).step("isInFill", 50, 12);
    }

    @ParameterizedTest(name = "{0}, {1}")
    @CsvSource({"hole, fill", "hole, clip", "rectangle, fill", "rectangle, clip", "overlapping circles, fill",
            "overlapping circles, clip"})
    void windingFillsAddTheTurnsOfAnArcToTheOtherParts(String shape, String use) throws Exception {
        DrawingScript script = windingPath(shape).step("setColor", 0, 0, 1, 1);
        if (use.equals("clip"))
            script.step("clip").step("paint");
        else
            script.step("fill");
        assertDrawnAsCairo(script, 100, 100, 0);
    }

    @Test
    void arcsAtLargeAnglesAreDrawnFromTheirPlaceOnTheCircle() throws Exception {
        // In a JVM of its own: before, cairo recursed for ever on some of them.
        ExternalTools.Result result = ExternalTools.runJava(null, FarReachingDrawings.class.getName(), "large-angles",
                System.getProperty("vexmar.graphics.cairoreference"));
        assertEquals(0, result.exitStatus, result.output);
        String[] lines = result.output.split("\n");
        assertEquals(24, lines.length, result.output);
        for (String line : lines)
            assertTrue(line.endsWith(": same"), line);
    }

    @ParameterizedTest(name = "{0} turns, clipped away {1}")
    @CsvSource({"3.25, true", "3.25, false", "10, true", "17.5, false"})
    void dashesAfterAnArcOfManyTurnsKeepTheirPlace(double turns, boolean clipped) throws Exception {
        DrawingScript script = new DrawingScript();
        if (clipped)
            script.step("rectangle", 0, 80, 100, 20).step("clip");
        script.step("setColor", 1, 0, 0, 1).step("setLineWidth", 2).step("setDash", 0.5, 7, 5)
                .step("arc", 50, 35, 20, 0, turns * TURN).step("lineTo", 50, 90).step("lineTo", 95, 90)
                .step("stroke");
        assertDrawnAsCairo(script, 100, 100, 0);
    }

    @Test
    void arcsOfUpToTheBoundAreDrawnAsCairoDrawsThem() throws Exception {
        // 51 full turns fit at radius 15 with cairo's tolerance; every arc below that is cairo's own.
        // One script per direction and use, each arc in a cell of its own.
        double[] turns = {0.5, 1.5, 2.75, 3, 4.5, 7.25, 10, 24.5, 51.5};
        for (boolean forward : new boolean[] {true, false}) {
            for (String use : new String[] {"winding", "even-odd", "round stroke", "dashed stroke"}) {
                DrawingScript script = new DrawingScript().step("setColor", 0, 0.5, 1, 1);
                if (use.equals("even-odd"))
                    script.step("setFillRule", EVEN_ODD);
                if (use.equals("round stroke"))
                    script.step("setLineWidth", 5).step("setLineCap", ROUND_CAP);
                if (use.equals("dashed stroke"))
                    script.step("setDash", 0, 3, 2);
                for (int cell = 0; cell < turns.length; cell++) {
                    double span = (forward ? 1 : -1) * turns[cell] * TURN;
                    script.step("save").step("translate", 40 * (cell % 3), 40 * (cell / 3)).step("moveTo", 2, 2)
                            .step(forward ? "arc" : "arcNegative", 20, 20, 15, 1, 1 + span).step("lineTo", 38, 38)
                            .step("isInFill", 20, 20).step(use.endsWith("stroke") ? "stroke" : "fill").step("restore");
                }
                assertDrawnAsCairo(script, 120, 120, 0);
            }
        }
    }

    @ParameterizedTest(name = "{0} turns, forward {1}")
    @CsvSource({"1000, true", "1001, true", "1001, false", "1000, false"})
    void arcsBeyondTheBoundKeepTheirParityAndMostOfTheirWinding(double turns, boolean forward) throws Exception {
        // Drawn with 50 or 51 full turns: cairo's own pixels but for antialiased edges, where the
        // many turns' slightly different lines take a little more coverage (less than 32 levels).
        double span = (forward ? 1 : -1) * turns * TURN;
        for (String use : new String[] {"even-odd", "winding with a hole"}) {
            DrawingScript script = new DrawingScript().step("setColor", 0, 0, 1, 1);
            if (use.equals("even-odd"))
                script.step("setFillRule", EVEN_ODD);
            script.step(forward ? "arc" : "arcNegative", 20, 20, 15, 0.5, 0.5 + span);
            if (!use.equals("even-odd")) {
                double back = forward ? -TURN : TURN;
                script.step("newSubPath").step(forward ? "arcNegative" : "arc", 20, 20, 7, 0, back);
            }
            script.step("isInFill", 20, 20).step("isInFill", 20, 8).step("fill");
            assertDrawnAsCairo(script, 40, 40, 32);
        }
    }
}
