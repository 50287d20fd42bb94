package com.vexmar.graphics.cairo;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.vexmar.graphics.FixtureFonts;
import com.vexmar.graphics.cairo.freetype.CairoFreeTypeFontSystem;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * LCD subpixel text through CairoGraphicsOutput.drawText. The bar font has 30 font units to a pixel at
 * size 10 and 10 units to a subpixel, so its edges fall on the subpixel grid and coverage is exactly 0
 * or 255: "|" is one subpixel wide and as tall as the ascent (8 pixels), "W" ten pixels wide and as
 * tall as ascent and descent together (10 pixels), "T" ten pixels wide and only the top pixel row.
 */
class CairoLcdTextTest {
    @TempDir
    static Path fonts;

    static long barFace;
    static long dejaVuFace;
    static long exactOptions;

    @BeforeAll
    static void loadFonts() throws Exception {
        CairoGraphicsOutput.init();
        CairoFreeTypeFontSystem.init();
        Path file = FixtureFonts.write(fonts.resolve("bars.ttf"), FixtureFonts.font("Bars", 300, 240, 60,
                FixtureFonts.glyph('|', 30, 0, 0, 10, 240), FixtureFonts.glyph('W', 300, 0, -60, 300, 240),
                FixtureFonts.glyph('T', 300, 0, 210, 300, 240)));
        barFace = CairoFreeTypeFontSystem.loadFontFaceWithPath(file.toString());
        dejaVuFace = CairoFreeTypeFontSystem.loadFontFaceWithPath(FixtureFonts.DEJAVU_SANS);
        exactOptions = FixtureFonts.exactFontOptions();
    }

    @AfterAll
    static void free() {
        CairoFontOptions.destroy(exactOptions);
        CairoFontFace.destroyFont(barFace);
        CairoFontFace.destroyFont(dejaVuFace);
    }

    static void useFont(ImageTarget target, long face, double size) {
        long font = CairoScaledFont.create(face, exactOptions, size);
        CairoGraphicsOutput.setScaledFont(target.context, font);
        CairoScaledFont.dispose(font);
    }

    static ImageTarget barTarget(int width, int height) {
        ImageTarget target = new ImageTarget(width, height);
        useFont(target, barFace, 10);
        return target;
    }

    static void white(ImageTarget target, String text, int scale, double x, double y) {
        CairoGraphicsOutput.drawText(target.context, text, scale, x, y, 1, 1, 1, 1);
    }

    /** The image that is 0 everywhere but in the columns given as {column, pixel, ...} of rows [top, bottom). */
    static int[] expectedImage(int width, int height, int top, int bottom, int... columnsAndPixels) {
        int[] pixels = new int[width * height];
        for (int y = top; y < bottom; y++) {
            for (int i = 0; i < columnsAndPixels.length; i += 2)
                pixels[y * width + columnsAndPixels[i]] = columnsAndPixels[i + 1];
        }
        return pixels;
    }

    // One inked subpixel under the origin's red stripe: the filter's taps spread it over the
    // origin's column and the one before it; the alpha byte stays 0.
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "origin at x = 10       | 10   | 0 | 0 | 9",
        "fraction of x dropped  | 10.7 | 0 | 0 | 9",
        "translated by (5, 3)   | 10   | 5 | 3 | 14",
    })
    void oneSubpixelBarLightsTheOriginColumnAndTheOneBefore(String description, double x, double tx, double ty,
            int blockStart) {
        try (ImageTarget target = barTarget(30, 20)) {
            CairoGraphicsOutput.translate(target.context, tx, ty);
            white(target, "|", 1, x, 10);
            int top = 2 + (int) ty;
            assertArrayEquals(expectedImage(30, 20, top, top + 8, blockStart, 0x00001E4A, blockStart + 1, 0x00624A1E),
                    target.pixels(), description);
        }
    }

    // Interior pixels of the wide bar, where all seven subpixels of each stripe are inked.
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "white at scale 1 saturates         | 1 | 1   | 1    | 1   | 1   | 0x00FFFFFF",
        "a colour at scale 1                | 1 | 0.2 | 0.6  | 1   | 1   | 0x003399FF",
        "white at scale 2 sums to 255       | 2 | 1   | 1    | 1   | 1   | 0x00FEFEFE",
        "components clamped to 0 and 1      | 1 | 2   | -1   | 0.5 | 1   | 0x00FF007F",
        "alpha 0 changes nothing            | 1 | 1   | 1    | 1   | 0   | 0x00000000",
        "alpha below 0 changes nothing      | 2 | 1   | 1    | 1   | -1  | 0x00000000",
        "half alpha at scale 1              | 1 | 1   | 1    | 1   | 0.5 | 0x009C9C9C",
        "half alpha at scale 2              | 2 | 1   | 1    | 1   | 0.5 | 0x007E7E7E",
    })
    void fullInkTakesTheColourByTheFilterSum(String description, int scale, double red, double green, double blue,
            double alpha, String expected) {
        try (ImageTarget target = barTarget(40, 30)) {
            CairoGraphicsOutput.drawText(target.context, "W", scale, 10, 10 + 8 * scale, red, green, blue, alpha);
            assertEquals(Integer.decode(expected), target.pixel(10 + 3 * scale, 10 + 3 * scale), description);
        }
    }

    @Test
    void rowsAtAFractionalTopShareTheFirstMaskRow() {
        // y - ascent = 10.5: rows 10 and 11 both take the mask's first row.
        try (ImageTarget target = barTarget(30, 30)) {
            white(target, "T", 1, 10, 18.5);
            int[] pixels = target.pixels();
            assertEquals(0x00FFFFFF, pixels[10 * 30 + 12]);
            assertEquals(0x00FFFFFF, pixels[11 * 30 + 12]);
            assertEquals(0, pixels[9 * 30 + 12]);
            assertEquals(0, pixels[12 * 30 + 12]);
        }
        // The block's rows run from 10 to 9 + its 10 rows.
        try (ImageTarget target = barTarget(30, 30)) {
            white(target, "W", 1, 10, 18.5);
            int[] pixels = target.pixels();
            for (int y = 10; y < 20; y++)
                assertEquals(0x00FFFFFF, pixels[y * 30 + 12], "row " + y);
            assertEquals(0, pixels[9 * 30 + 12]);
            assertEquals(0, pixels[20 * 30 + 12]);
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "block left of the surface  | -4 | 10 | 0  | 4",
        "block right of the surface | 10 | 10 | 11 | 15",
        "block above the surface    | 2  | 3  | 3  | 8",
        "block below the surface    | 2  | 15 | 3  | 8",
    })
    void blockIsCutAtTheSurfaceEdges(String description, double x, double y, int firstFull, int lastFull) {
        try (ImageTarget target = barTarget(16, 14)) {
            white(target, "WW", 1, x, y);
            int[] pixels = target.pixels();
            int row = Math.max(0, Math.min(13, (int) y - 3));
            for (int column = firstFull; column <= lastFull; column++)
                assertEquals(0x00FFFFFF, pixels[row * 16 + column], description + ", column " + column);
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "clip over part of the text | 12 | 3  | 12 | 15",
        "clip beside the text       | 0  | 5  | -1 | -1",
    })
    void clipLimitsTheBlock(String description, double clipX, double clipWidth, int firstChanged, int lastChanged) {
        try (ImageTarget target = barTarget(20, 14)) {
            CairoGraphicsOutput.rectangle(target.context, clipX, 0, clipWidth, 14);
            CairoGraphicsOutput.clip(target.context);
            white(target, "W", 1, 10, 10);
            int[] pixels = target.pixels();
            for (int column = 0; column < 20; column++) {
                boolean changed = pixels[5 * 20 + column] != 0;
                assertEquals(column >= firstChanged && column < lastChanged, changed, description + ", column " + column);
            }
        }
    }

    @Test
    void textWiderThanTheScratchIsCutAt5120Columns() {
        try (ImageTarget target = barTarget(5200, 12)) {
            white(target, "W".repeat(600), 1, 1, 9);
            int[] pixels = target.pixels();
            for (int column = 2; column < 5118; column++)
                assertEquals(0x00FFFFFF, pixels[5 * 5200 + column], "column " + column);
            for (int column = 5120; column < 5200; column++)
                assertEquals(0, pixels[5 * 5200 + column], "column " + column);
        }
    }

    @Test
    void emptyTextChangesNothing() {
        try (ImageTarget target = barTarget(20, 14)) {
            white(target, "", 1, 10, 10);
            assertArrayEquals(new int[20 * 14], target.pixels());
        }
    }

    @Test
    void nonImageTargetsAreLeftAlone() throws Exception {
        long surface = CairoPdfSurface.create(fonts.resolve("page.pdf").toString(), 100, 100);
        long context = CairoGraphicsOutput.create(surface);
        long font = CairoScaledFont.create(barFace, exactOptions, 10);
        CairoGraphicsOutput.setScaledFont(context, font);
        CairoScaledFont.dispose(font);
        CairoGraphicsOutput.drawText(context, "W", 1, 10, 10, 1, 1, 1, 1);
        CairoGraphicsOutput.dispose(context);
        CairoSurface.dispose(surface);
    }

    static int[] worldOnAFreshTarget() {
        try (ImageTarget target = new ImageTarget(120, 20)) {
            useFont(target, dejaVuFace, 13);
            white(target, "World", 1, 2, 15);
            return target.pixels();
        }
    }

    // A call that cannot draw must not leave this thread's scratch unable to draw the next text.
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {"context in error", "scale 0"})
    void callThatFailsLeavesTheNextTextIntact(String failure) throws Exception {
        AtomicReference<int[]> fresh = new AtomicReference<>();
        Thread thread = new Thread(() -> fresh.set(worldOnAFreshTarget()));
        thread.start();
        thread.join();

        try (ImageTarget hello = new ImageTarget(120, 20); ImageTarget failing = new ImageTarget(120, 20)) {
            useFont(hello, dejaVuFace, 13);
            white(hello, "Hello", 1, 2, 15);
            useFont(failing, dejaVuFace, 13);
            boolean contextInError = failure.equals("context in error");
            if (contextInError)
                assertThrows(CairoException.class, () -> CairoGraphicsOutput.restore(failing.context));
            Class<? extends RuntimeException> expected =
                    contextInError ? CairoException.class : IllegalArgumentException.class;
            assertThrows(expected,
                    () -> CairoGraphicsOutput.drawText(failing.context, "Hello", contextInError ? 1 : 0, 2, 15, 1, 1, 1, 1));
        }
        assertNotEquals(0, Arrays.stream(fresh.get()).filter(p -> p != 0).count());
        assertArrayEquals(fresh.get(), worldOnAFreshTarget(), failure);
    }

    @Test
    void nullHandleAndNullTextAreRefused() {
        try (ImageTarget target = barTarget(4, 4)) {
            assertThrows(NullPointerException.class, () -> CairoGraphicsOutput.drawText(0, "W", 1, 0, 0, 1, 1, 1, 1));
            assertThrows(NullPointerException.class,
                    () -> CairoGraphicsOutput.drawText(target.context, null, 1, 0, 0, 1, 1, 1, 1));
        }
    }
}
