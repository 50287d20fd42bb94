package com.vexmar.graphics.cairo;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vexmar.graphics.FixtureFonts;
import com.vexmar.graphics.FontExtents;
import com.vexmar.graphics.TextExtents;
import com.vexmar.graphics.cairo.freetype.CairoFreeTypeFontSystem;
import java.nio.file.Path;
import java.util.function.IntConsumer;
import java.util.function.IntSupplier;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class CairoFontTest {
    @TempDir
    static Path fonts;

    static long boxFace;
    static long exactOptions;

    @BeforeAll
    static void loadBoxFont() throws Exception {
        CairoGraphicsOutput.init();
        CairoFreeTypeFontSystem.init();
        // At size 10 a font unit of 100 is one pixel.
        Path file = FixtureFonts.write(fonts.resolve("boxes.ttf"), FixtureFonts.font("Boxes", 1000, 800, 200,
                FixtureFonts.glyph('a', 700, 100, 0, 600, 700), FixtureFonts.glyph('g', 500, 0, -200, 500, 400),
                FixtureFonts.glyph(0xFFFD, 900, 0, 0, 900, 800), FixtureFonts.glyph('W', 1500, 0, 0, 1500, 100)));
        boxFace = CairoFreeTypeFontSystem.loadFontFaceWithPath(file.toString());
        exactOptions = FixtureFonts.exactFontOptions();
    }

    @AfterAll
    static void free() {
        CairoFontOptions.destroy(exactOptions);
        CairoFontFace.destroyFont(boxFace);
    }

    static double[] values(TextExtents e) {
        return new double[] {e.mXBearing, e.mYBearing, e.mWidth, e.mHeight, e.mXAdvance, e.mYAdvance};
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "antialias        | 0 | 6",
        "hint metrics     | 1 | 2",
        "hint style       | 2 | 4",
        "subpixel order   | 3 | 4",
    })
    void fontOptionsStartAtDefaultAndKeepWhatIsSet(String description, int which, int last) {
        long options = CairoFontOptions.createDefault();
        IntConsumer set = new IntConsumer[] {v -> CairoFontOptions.setAntialiasMode(options, v),
                v -> CairoFontOptions.setHintMetrics(options, v), v -> CairoFontOptions.setHintStyle(options, v),
                v -> CairoFontOptions.setSubPixelOrder(options, v)}[which];
        IntSupplier get = new IntSupplier[] {() -> CairoFontOptions.getAntialiasMode(options),
                () -> CairoFontOptions.getHintMetrics(options), () -> CairoFontOptions.getHintStyle(options),
                () -> CairoFontOptions.getSubPixelOrder(options)}[which];
        assertEquals(0, get.getAsInt(), description);
        for (int value = last; value >= 0; value--) {
            set.accept(value);
            assertEquals(value, get.getAsInt(), description);
        }
        set.accept(last);
        assertThrows(IllegalArgumentException.class, () -> set.accept(last + 1));
        assertThrows(IllegalArgumentException.class, () -> set.accept(-1));
        assertEquals(last, get.getAsInt(), description);
        CairoFontOptions.destroy(options);
    }

    @Test
    void scaledFontMeasuresTheFontAtItsSize() {
        long font = CairoScaledFont.create(boxFace, exactOptions, 10);
        FontExtents f = CairoScaledFont.getFontExtents(font);
        assertArrayEquals(new double[] {8, 2, 10, 15, 0},
                new double[] {f.mAscent, f.mDescent, f.mHeight, f.mMaxXAdvance, f.mMaxYAdvance}, 1e-9);
        assertArrayEquals(new double[] {1, -7, 5, 7, 7, 0}, values(CairoScaledFont.getTextExtents(font, "a")), 1e-9);
        assertArrayEquals(new double[] {1, -7, 11, 9, 12, 0}, values(CairoScaledFont.getTextExtents(font, "ag")), 1e-9);
        assertArrayEquals(new double[6], values(CairoScaledFont.getTextExtents(font, "")));
        assertArrayEquals(values(CairoScaledFont.getTextExtents(font, "a\uFFFD")),
                values(CairoScaledFont.getTextExtents(font, "a\u0000")));
        CairoScaledFont.dispose(font);
    }

    @Test
    void contextMeasuresWithItsScaledFontOrItsFace() {
        try (ImageTarget target = new ImageTarget(8, 8)) {
            long cr = target.context;
            long font = CairoScaledFont.create(boxFace, exactOptions, 20);
            CairoGraphicsOutput.setScaledFont(cr, font);
            CairoScaledFont.dispose(font);  // the context keeps its own reference
            FontExtents f = CairoGraphicsOutput.getFontExtents(cr);
            assertEquals(16, f.mAscent, 1e-9);
            assertEquals(4, f.mDescent, 1e-9);
            assertEquals(14, CairoGraphicsOutput.getTextExtents(cr, "a").mXAdvance, 1e-9);

            CairoGraphicsOutput.setFontFace(cr, boxFace);
            CairoGraphicsOutput.setFontSize(cr, 30);
            assertEquals(21, CairoGraphicsOutput.getTextExtents(cr, "a").mXAdvance, 1e-9);
            assertEquals(24, CairoGraphicsOutput.getFontExtents(cr).mAscent, 1e-9);
        }
    }

    @Test
    void showTextDrawsTheGlyphsAtTheCurrentPoint() {
        try (ImageTarget target = new ImageTarget(12, 10)) {
            long cr = target.context;
            long font = CairoScaledFont.create(boxFace, exactOptions, 10);
            CairoGraphicsOutput.setScaledFont(cr, font);
            CairoScaledFont.dispose(font);
            CairoGraphicsOutput.setColor(cr, 1, 0, 0, 1);
            CairoGraphicsOutput.moveTo(cr, 2, 8);
            CairoGraphicsOutput.showText(cr, "a");  // a box from (3, 1) to (8, 8)
            int[] pixels = target.pixels();
            StringBuilder rows = new StringBuilder();
            for (int y = 0; y < 10; y++) {
                for (int x = 0; x < 12; x++)
                    rows.append(pixels[y * 12 + x] == 0xFFFF0000 ? '#' : pixels[y * 12 + x] == 0 ? '.' : '?');
                rows.append('\n');
            }
            assertEquals("............\n" + "...#####....\n".repeat(7) + "............\n".repeat(2), rows.toString());
        }
    }

    @Test
    void toyFontFaceIsCairosDefaultFamily() {
        long face = CairoGraphicsSystem.getToyFontFace();
        assertNotEquals(0, face);
        long options = CairoFontOptions.createDefault();
        long font = CairoScaledFont.create(face, options, 12);
        FontExtents f = CairoScaledFont.getFontExtents(font);
        assertTrue(f.mAscent > 5 && f.mAscent < 20, f.toString());
        assertTrue(CairoScaledFont.getTextExtents(font, "Hello").mXAdvance > 10);
        CairoScaledFont.dispose(font);
        CairoFontOptions.destroy(options);
        CairoFontFace.destroyFont(face);
    }

    @Test
    void zeroFontHandlesAndNullTextAreRefused() {
        long font = CairoScaledFont.create(boxFace, exactOptions, 10);
        for (Runnable call : new Runnable[] {() -> CairoFontFace.destroyFont(0), () -> CairoFontOptions.destroy(0),
                () -> CairoFontOptions.setHintStyle(0, 0), () -> CairoFontOptions.getHintStyle(0),
                () -> CairoScaledFont.create(0, exactOptions, 10), () -> CairoScaledFont.create(boxFace, 0, 10),
                () -> CairoScaledFont.getFontExtents(0), () -> CairoScaledFont.getTextExtents(0, "a"),
                () -> CairoScaledFont.getTextExtents(font, null), () -> CairoScaledFont.dispose(0),
                () -> CairoPath.dispose(0)})
            assertThrows(NullPointerException.class, call::run);
        CairoScaledFont.dispose(font);
    }

    @Test
    void svgImagesAreNeverLoaded() {
        assertEquals(0, CairoSVGImage.loadSvgWithFilePath("/usr/share/whatever.svg"));
        assertEquals(0, CairoSVGImage.loadSvgWithFilePath(null));
        assertEquals(0, CairoSVGImage.loadSvgWithData(new byte[] {'<', 's'}));
        assertEquals(0, CairoSVGImage.loadSvgWithData(null));
        assertEquals(0, CairoSVGImage.getWidth(12345));
        assertEquals(0, CairoSVGImage.getHeight(0));
        CairoSVGImage.render(0, 0, 1, 2, 3, 4);
        CairoSVGImage.dispose(987);
    }
}
