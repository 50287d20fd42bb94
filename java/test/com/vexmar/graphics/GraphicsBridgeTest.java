package com.vexmar.graphics;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vexmar.graphics.cairo.CairoException;
import com.vexmar.graphics.cairo.CairoFontOptions;
import com.vexmar.graphics.cairo.CairoGraphicsOutput;
import com.vexmar.graphics.cairo.CairoScaledFont;
import com.vexmar.graphics.cairo.ImageTarget;
import com.vexmar.graphics.cairo.freetype.CairoFreeTypeFontSystem;
import com.vexmar.test.ExternalTools;
import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.stream.Stream;
import javax.tools.ToolProvider;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class GraphicsBridgeTest {
    // Each character's advance tells which character cairo measured: one bit each.
    static final int HINT_METRICS_OFF = 1;
    static long advanceFace;
    static long advanceFont;

    @TempDir
    static Path fonts;

    @TempDir
    Path folder;

    @BeforeAll
    static void loadAdvanceFont() throws Exception {
        CairoGraphicsOutput.init();
        CairoFreeTypeFontSystem.init();
        Path file = FixtureFonts.write(fonts.resolve("advances.ttf"), FixtureFonts.font("Advances", 1000, 800, 200,
                FixtureFonts.glyph('a', 1), FixtureFonts.glyph('b', 2), FixtureFonts.glyph('A', 4),
                FixtureFonts.glyph(0xFFFD, 8), FixtureFonts.glyph(0x1F600, 32)));
        advanceFace = CairoFreeTypeFontSystem.loadFontFaceWithPath(file.toString());
        long options = CairoFontOptions.createDefault();
        CairoFontOptions.setHintMetrics(options, HINT_METRICS_OFF);
        advanceFont = CairoScaledFont.create(advanceFace, options, 1000);
        CairoFontOptions.destroy(options);
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "empty                          | ''                 | 0",
        "plain                          | ab                 | 3",
        "U+0000 between letters         | a\u0000b           | 11",
        "lone high surrogate            | \uD800             | 8",
        "lone low surrogate             | \uDC00             | 8",
        "pair for U+1F600               | \uD83D\uDE00       | 32",
        "high surrogate then a letter   | \uD83DA            | 12",
        "high surrogate at the end      | a\uD83D            | 9",
        "noncharacter U+FFFE            | a\uFFFEb           | 11",
        "noncharacter U+FFFF            | \uFFFF             | 8",
        "noncharacter U+FDD0            | \uFDD0             | 8",
        "noncharacter U+FDEF            | \uFDEF             | 8",
        "noncharacter U+1FFFE           | \uD83F\uDFFE       | 8",
        "noncharacter U+10FFFF          | \uDBFF\uDFFF       | 8",
        "U+FDCF and U+FDF0 are kept     | \uFDCF\uFDF0       | 1000",
    })
    void textReachesCairoAsUtf8WithReplacements(String description, String text, int advance) {
        assertEquals(advance, CairoScaledFont.getTextExtents(advanceFont, text).mXAdvance, description);
        try (ImageTarget target = new ImageTarget(4, 4)) {
            CairoGraphicsOutput.setFontFace(target.context, advanceFace);
            CairoGraphicsOutput.setFontSize(target.context, 1000);
            assertEquals(advance, CairoGraphicsOutput.getTextExtents(target.context, text).mXAdvance, description);
        }
    }

    @Test
    void aNoncharacterLeavesTheFontAndTheContextUsable() {
        long options = CairoFontOptions.createDefault();
        CairoFontOptions.setHintMetrics(options, HINT_METRICS_OFF);
        long font = CairoScaledFont.create(advanceFace, options, 1000);
        CairoFontOptions.destroy(options);
        try (ImageTarget target = new ImageTarget(4, 4)) {
            CairoGraphicsOutput.setScaledFont(target.context, font);
            for (String text : new String[] {"\uFFFF", "a\uFDD0"}) {
                CairoScaledFont.getTextExtents(font, text);
                CairoGraphicsOutput.getTextExtents(target.context, text);
                CairoGraphicsOutput.showText(target.context, text);
            }
            assertEquals(3, CairoScaledFont.getTextExtents(font, "ab").mXAdvance);
            assertEquals(3, CairoGraphicsOutput.getTextExtents(target.context, "ab").mXAdvance);
            CairoGraphicsOutput.paint(target.context);
        } finally {
            CairoScaledFont.dispose(font);
        }
    }

    @Test
    void aContextErrorArrivesWithCairosText() {
        try (ImageTarget target = new ImageTarget(4, 4)) {
            CairoException e = assertThrows(CairoException.class, () -> CairoGraphicsOutput.restore(target.context));
            assertEquals("cairo_restore() without matching cairo_save()", e.getMessage());
        }
    }

    @Test
    void initIsHarmlessTwice() throws Exception {
        CairoGraphicsOutput.init();
        ExternalTools.Result result = ExternalTools.runJava(null, GraphicsChildJvm.class.getName(), "init");
        assertEquals(0, result.exitStatus, result.output);
        assertEquals("initialised\n", result.output);
    }

    // Each case replaces one class that init looks up with a stand-in compiled here (or removes it).
    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "DoublePoint missing        | com.vexmar.base.geom.DoublePoint | ''"
                + " | Could not find class com/vexmar/base/geom/DoublePoint"
                + " | java.lang.NoClassDefFoundError: com/vexmar/base/geom/DoublePoint",
        "FontExtents of four values | com.vexmar.graphics.FontExtents"
                + " | public FontExtents(double a, double b, double c, double d) {}"
                + " | Could not find constructor with signature (DDDDD)V | java.lang.NoSuchMethodError: <init>",
        "DoublePoint without mY     | com.vexmar.base.geom.DoublePoint | public double mX; public float mY;"
                + " | Could not find field mY with signature D | java.lang.NoSuchFieldError: com.vexmar.base.geom.DoublePoint.mY",
    })
    void initWithoutAClassOrMemberEndsTheProcess(String description, String className, String body, String line,
            String exception) throws Exception {
        Path classes = folder.resolve("classes");
        for (String entry : System.getProperty("vexmar.test.classpath").split(File.pathSeparator))
            copyTree(Path.of(entry), classes);
        Path classFile = classes.resolve(className.replace('.', '/') + ".class");
        Files.delete(classFile);
        if (!body.isEmpty()) {
            int dot = className.lastIndexOf('.');
            Path source = folder.resolve(className.substring(dot + 1) + ".java");
            Files.writeString(source, "package " + className.substring(0, dot) + "; public final class "
                    + className.substring(dot + 1) + " { " + body + " }");
            assertEquals(0, ToolProvider.getSystemJavaCompiler().run(null, null, null, "-d", classes.toString(),
                    source.toString()));
        }

        ExternalTools.Result result = ExternalTools.runJava(classes.toString(), GraphicsChildJvm.class.getName(),
                "init");
        assertEquals(1, result.exitStatus, result.output);
        assertTrue(result.output.startsWith(line + "\n"), result.output);
        assertTrue(result.output.contains(exception), result.output);
        assertTrue(!result.output.contains("initialised"), result.output);
    }

    @Test
    void nativesThatBuildObjectsRefuseToRunBeforeInit() throws Exception {
        ExternalTools.Result result = ExternalTools.runJava(null, GraphicsChildJvm.class.getName(),
                "glimrel-before-init");
        assertEquals(0, result.exitStatus, result.output);
        assertEquals("raised java.lang.IllegalStateException\n".repeat(3), result.output);
    }

    private static void copyTree(Path from, Path to) throws Exception {
        try (Stream<Path> paths = Files.walk(from)) {
            for (Path p : (Iterable<Path>) paths::iterator) {
                Path target = to.resolve(from.relativize(p).toString());
                if (Files.isDirectory(p))
                    Files.createDirectories(target);
                else if (!Files.exists(target))
                    Files.copy(p, target);
            }
        }
    }
}
