package com.vexmar.graphics.cairo.freetype;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.vexmar.graphics.Fifo;
import com.vexmar.graphics.FixtureFonts;
import com.vexmar.graphics.GraphicsChildJvm;
import com.vexmar.graphics.cairo.CairoFontFace;
import com.vexmar.graphics.cairo.CairoFontOptions;
import com.vexmar.graphics.cairo.CairoGraphicsOutput;
import com.vexmar.graphics.cairo.CairoScaledFont;
import com.vexmar.test.ExternalTools;
import com.vexmar.test.FileLease;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

class CairoFreeTypeFontSystemTest {
    static final String DATA_MESSAGE = "Could not create font face from data.\n";

    @TempDir
    static Path fonts;

    /** A font whose 'a' advances by the given units of 1000, so a size of 1000 measures it exactly. */
    static Path fontWithAdvance(String name, int advance) throws Exception {
        return FixtureFonts.write(fonts.resolve(name + ".ttf"),
                FixtureFonts.font(name, 1000, 800, 200, FixtureFonts.glyph('a', advance, 0, 0, 100, 100)));
    }

    static Path font300;

    @BeforeAll
    static void init() throws Exception {
        CairoGraphicsOutput.init();
        CairoFreeTypeFontSystem.init();
        font300 = fontWithAdvance("A300", 300);
    }

    @Test
    void facesLoadFromAPathAndFromBytes() throws Exception {
        long fromPath = CairoFreeTypeFontSystem.loadFontFaceWithPath(font300.toString());
        byte[] bytes = Files.readAllBytes(font300);
        long fromBytes = CairoFreeTypeFontSystem.loadFontFaceWithData(bytes);
        Arrays.fill(bytes, (byte) 0);  // the face keeps a copy of its own
        assertNotEquals(0, fromPath);
        assertNotEquals(0, fromBytes);
        assertNotEquals(fromPath, fromBytes);
        assertEquals(300, FaceLoadingThreads.advanceOfA(fromPath));
        assertEquals(300, FaceLoadingThreads.advanceOfA(fromBytes));
        CairoFontFace.destroyFont(fromPath);
        CairoFontFace.destroyFont(fromBytes);
    }

    @Test
    void aCollectionGivesItsFirstFace() throws Exception {
        Path collection = FixtureFonts.write(fonts.resolve("two.ttc"),
                FixtureFonts.font("First", 1000, 800, 200, FixtureFonts.glyph('a', 100)),
                FixtureFonts.font("Second", 1000, 800, 200, FixtureFonts.glyph('a', 700)));
        long fromPath = CairoFreeTypeFontSystem.loadFontFaceWithPath(collection.toString());
        long fromBytes = CairoFreeTypeFontSystem.loadFontFaceWithData(Files.readAllBytes(collection));
        assertEquals(100, FaceLoadingThreads.advanceOfA(fromPath));
        assertEquals(100, FaceLoadingThreads.advanceOfA(fromBytes));
        CairoFontFace.destroyFont(fromPath);
        CairoFontFace.destroyFont(fromBytes);
    }

    @Test
    void facesOutliveTheDestructionOfOthersAndTheirOwnHandle() throws Exception {
        long first = CairoFreeTypeFontSystem.loadFontFaceWithPath(font300.toString());
        long second = CairoFreeTypeFontSystem.loadFontFaceWithPath(font300.toString());
        long third = CairoFreeTypeFontSystem.loadFontFaceWithData(Files.readAllBytes(font300));
        long fourth = CairoFreeTypeFontSystem.loadFontFaceWithData(Files.readAllBytes(font300));
        assertNotEquals(first, second);
        CairoFontFace.destroyFont(first);
        CairoFontFace.destroyFont(third);
        assertEquals(300, FaceLoadingThreads.advanceOfA(second));
        assertEquals(300, FaceLoadingThreads.advanceOfA(fourth));

        // A scaled font keeps its face, and the FreeType face behind it, after the handle is gone.
        long options = CairoFontOptions.createDefault();
        CairoFontOptions.setHintMetrics(options, 1);
        long font = CairoScaledFont.create(fourth, options, 1000);
        CairoFontFace.destroyFont(fourth);
        CairoFontFace.destroyFont(second);
        assertEquals(300, CairoScaledFont.getTextExtents(font, "a").mXAdvance);
        CairoScaledFont.dispose(font);
        CairoFontOptions.destroy(options);
    }

    @Test
    void whatNamesNoFontGivesZero() throws Exception {
        Path text = Files.writeString(fonts.resolve("not-a-font.ttf"), "just some text\n");
        assertEquals(0, CairoFreeTypeFontSystem.loadFontFaceWithPath(text.toString()));
        assertEquals(0, CairoFreeTypeFontSystem.loadFontFaceWithPath(fonts.resolve("missing.ttf").toString()));
        assertEquals(0, CairoFreeTypeFontSystem.loadFontFaceWithPath(fonts.toString()));
        // U+0000 would cut the path to the font file before it: it names no file.
        assertEquals(0, CairoFreeTypeFontSystem.loadFontFaceWithPath(font300 + "\0.txt"));
        assertEquals(0, CairoFreeTypeFontSystem.loadFontFaceWithPath(null));
        assertEquals(0, CairoFreeTypeFontSystem.loadFontFaceWithData(null));
    }

    @Test
    void fifosAndDevicesGiveNoFaceWithoutWaiting() throws Exception {
        Path fifo = Fifo.make(fonts.resolve("font-fifo"));
        for (String path : new String[] {fifo.toString(), "/dev/zero", "/dev/null"})
            assertEquals(0L, Fifo.callWithin(fifo, () -> CairoFreeTypeFontSystem.loadFontFaceWithPath(path)), path);
    }

    // Samba and NFSv4 servers hold leases on the files they serve: loading waits until the server
    // gives the lease up.
    @Test
    void aFontFileUnderALeaseLoadsOnceTheLeaseIsGivenUp() throws Exception {
        Path copy = Files.copy(font300, fonts.resolve("leased.ttf"));
        try (FileLease lease = FileLease.hold(copy)) {
            long face = CairoFreeTypeFontSystem.loadFontFaceWithPath(copy.toString());
            assertNotEquals(0, face);
            assertEquals(300, FaceLoadingThreads.advanceOfA(face));
            CairoFontFace.destroyFont(face);
            lease.assertGivenUp();
        }
    }

    @Test
    void aFontFileCutShortWhileItsFaceIsLoadedLeavesTheFaceIntact() throws Exception {
        // In a JVM of its own: a face that read its file as mapped memory would end it with SIGBUS.
        Path copy = Files.copy(font300, fonts.resolve("cut-short.ttf"));
        ExternalTools.Result result = ExternalTools.runJava(null, GraphicsChildJvm.class.getName(),
                "lettrix-truncated-font", copy.toString());
        assertEquals(0, result.exitStatus, result.output);
        assertEquals("advance 300.0\n", result.output);
        assertEquals(0, Files.size(copy));
    }

    @Test
    void whatIsNoFontIsReportedOnlyByTheDataLoader() throws Exception {
        Path text = Files.writeString(fonts.resolve("text.txt"), "just some text\n");
        Path empty = Files.write(fonts.resolve("empty.ttf"), new byte[0]);
        for (Path file : new Path[] {text, empty}) {
            ExternalTools.Result result = ExternalTools.runJava(null, GraphicsChildJvm.class.getName(), "lettrix-load",
                    file.toString());
            assertEquals(0, result.exitStatus, result.output);
            assertEquals(List.of("path false", DATA_MESSAGE.trim(), "data false"), lines(result.output), file.toString());
        }
    }

    @Test
    void beforeInitBothLoadersFail() throws Exception {
        ExternalTools.Result result = ExternalTools.runJava(null, GraphicsChildJvm.class.getName(),
                "lettrix-before-init", font300.toString());
        assertEquals(0, result.exitStatus, result.output);
        assertEquals(List.of("path 0", DATA_MESSAGE.trim(), "data 0"), lines(result.output));
    }

    @Test
    void anInitInAFreshProcessLoadsFaces() throws Exception {
        ExternalTools.Result result = ExternalTools.runJava(null, GraphicsChildJvm.class.getName(), "lettrix-load",
                font300.toString());
        assertEquals(List.of("path true", "data true"), lines(result.output));
    }

    @Test
    void eightThreadsLoadAndFreeFacesAtOnce() throws Exception {
        // In a JVM of its own, where a preloaded check ends the process with status 3 when two
        // threads are inside FreeType's face making or freeing at once.
        ExternalTools.Result result = GraphicsChildJvm.runWithPreload(
                System.getProperty("vexmar.graphics.freetypecheck"), "lettrix-threads", font300.toString(), "300");
        assertEquals(0, result.exitStatus, result.output);
        assertEquals("[20, 20, 20, 20, 20, 20, 20, 20]\n", result.output);
    }

    private static List<String> lines(String output) {
        List<String> lines = new ArrayList<>();
        for (String line : output.split("\n"))
            if (!line.isEmpty())
                lines.add(line);
        return lines;
    }
}
