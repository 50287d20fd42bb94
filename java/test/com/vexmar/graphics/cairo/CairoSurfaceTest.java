package com.vexmar.graphics.cairo;

import static com.vexmar.graphics.cairo.ImageTarget.assertArgbNear;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vexmar.graphics.Fifo;
import com.vexmar.graphics.FixtureFonts;
import com.vexmar.graphics.GraphicsChildJvm;
import com.vexmar.graphics.NativeMemory;
import com.vexmar.graphics.cairo.freetype.CairoFreeTypeFontSystem;
import com.vexmar.test.ExternalTools;
import com.vexmar.test.FileLease;
import java.awt.image.BufferedImage;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.function.LongSupplier;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class CairoSurfaceTest {
    @TempDir
    Path folder;

    @BeforeAll
    static void init() {
        CairoGraphicsOutput.init();
        CairoFreeTypeFontSystem.init();
    }

    @ParameterizedTest(name = "format {0}, width {1}: {2}")
    @CsvSource({
        "0, 10, 40",    // ARGB32
        "1, 10, 40",    // RGB24
        "2, 10, 12",    // A8, rows of whole 32-bit words
        "3, 10, 4",     // A1
        "4, 10, 20",    // RGB16_565
        "0, 0, 0",
        "0, -1, -1",
        "0, 2147483647, -1",
        "-1, 10, -1",   // cairo's invalid format
        "99, 10, -1",
        "-2147483648, 10, -1",
    })
    void strideIsCairosRowLength(int format, int width, int stride) {
        assertEquals(stride, CairoBitmapSurface.strideForWidthNative(format, width));
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "stride too small  | 10 | 39 | 0  | invalid value for stride",
        "stride not a word | 10 | 42 | 0  | invalid value for stride",
        "unknown format    | 10 | 40 | 77 | invalid value for an input cairo_format_t",
    })
    void badLayoutsRaiseCairoException(String description, int width, int stride, int format, String message) {
        try (NativeMemory memory = new NativeMemory(64 * 10, 0)) {
            CairoException e = assertThrows(CairoException.class,
                    () -> CairoBitmapSurface.createForAddress(memory.address, width, 10, stride, format));
            assertEquals(message, e.getMessage(), description);
        }
    }

    @Test
    void negativeStridesAreRefused() throws Exception {
        // In a JVM of its own: cairo would draw such rows before the caller's block, and end the process.
        ExternalTools.Result result = ExternalTools.runJava(null, GraphicsChildJvm.class.getName(),
                "strides-over-a-block", "1600", "-1600", "-3200", "-2147483648", "-4");
        assertEquals(0, result.exitStatus, result.output);
        String refused = " raised com.vexmar.graphics.cairo.CairoException: invalid value for stride\n";
        assertEquals("stride 1600 returned\nstride -1600" + refused + "stride -3200" + refused + "stride -2147483648"
                + refused + "stride -4" + refused, result.output);
    }

    @Test
    void aZeroAddressIsRefused() {
        assertThrows(NullPointerException.class, () -> CairoBitmapSurface.createForAddress(0, 1, 1, 4, 0));
    }

    @Test
    void memoryWrittenByTheCallerIsSeenAfterMarkDirty() {
        try (ImageTarget source = new ImageTarget(4, 1); ImageTarget target = new ImageTarget(4, 1)) {
            CairoSurface.flush(source.surface);
            byte[] pixels = new byte[16];
            for (int x = 0; x < 4; x++) {
                pixels[4 * x + 1] = (byte) 0xFF;  // green
                pixels[4 * x + 3] = (byte) 0xFF;
            }
            source.memory.write(pixels);
            CairoSurface.markDirtyRect(source.surface, 0, 0, 2, 1);
            CairoSurface.markDirty(source.surface);
            CairoGraphicsOutput.setSourceSurface(target.context, source.surface, 0, 0);
            CairoGraphicsOutput.paint(target.context);
            assertEquals(0xFF00FF00, target.pixel(3, 0));
        }
    }

    @Test
    void pngHoldsEveryPixel() throws Exception {
        int width = 7;
        int height = 5;
        try (ImageTarget target = new ImageTarget(width, height)) {
            for (int y = 0; y < height; y++)
                for (int x = 0; x < width; x++)
                    CairoGraphicsOutput.fillRectangle(target.context, x, y, 1, 1, x / 6.0, y / 4.0, (x + y) % 2, 1);
            Path png = folder.resolve("pixels.png");
            assertEquals(0, CairoSurface.saveToPng(target.surface, png.toString()));
            BufferedImage image = ImageIO.read(png.toFile());
            assertEquals(width, image.getWidth());
            assertEquals(height, image.getHeight());
            int[] pixels = target.pixels();
            for (int y = 0; y < height; y++)
                for (int x = 0; x < width; x++)
                    assertEquals(pixels[y * width + x], image.getRGB(x, y), "pixel " + x + ", " + y);
        }
    }

    @Test
    void pngOfTranslucentPixelsIsUnpremultiplied() throws Exception {
        try (ImageTarget target = new ImageTarget(2, 1)) {
            CairoGraphicsOutput.fillRectangle(target.context, 0, 0, 1, 1, 0, 0, 1, 0.5);
            assertEquals(0x80000080, target.pixel(0, 0));
            Path png = folder.resolve("translucent.png");
            assertEquals(0, CairoSurface.saveToPng(target.surface, png.toString()));
            BufferedImage image = ImageIO.read(png.toFile());
            assertEquals(0x800000FF, image.getRGB(0, 0));
            assertEquals(0, image.getRGB(1, 0) >>> 24);
        }
    }

    @Test
    void pngThatCannotBeWrittenReportsItsStatusOnly() {
        try (ImageTarget target = new ImageTarget(2, 2)) {
            String missing = folder.resolve("missing/a.png").toString();
            assertNotEquals(0, CairoSurface.saveToPng(target.surface, missing));
            // U+0000 would write a file under the shorter name: refused, nothing written.
            String cut = folder.resolve("a.png").toString();
            assertNotEquals(0, CairoSurface.saveToPng(target.surface, cut + "\0.txt"));
            assertEquals(List.of(), List.of(folder.toFile().list()));
            assertThrows(NullPointerException.class, () -> CairoSurface.saveToPng(target.surface, null));
            assertThrows(NullPointerException.class, () -> CairoSurface.saveToPng(0, cut));
        }
    }

    @Test
    void pdfHasThePageTheShapeAndTheText() throws Exception {
        Path pdf = folder.resolve("page \u00e9\uD83C\uDFB5.pdf");  // the path arrives as UTF-8
        long surface = CairoPdfSurface.create(pdf.toString(), 200, 100);
        drawBoxAndText(surface, 50, 25, 100, 50, 0xFF0000, 12, 5, 95, "Hello from glimrel");

        ExternalTools.Result info = ExternalTools.run(List.of("pdfinfo", pdf.toString()));
        assertEquals(0, info.exitStatus, info.output);
        assertTrue(info.output.matches("(?s).*Page size:\\s+200 x 100 pts.*"), info.output);
        assertTrue(info.output.matches("(?s).*Pages:\\s+1\\n.*"), info.output);

        Path text = folder.resolve("text.txt");
        ExternalTools.runOk("pdftotext", pdf.toString(), text.toString());
        assertTrue(Files.readString(text, StandardCharsets.UTF_8).contains("Hello from glimrel"));

        ExternalTools.runOk("pdftoppm", "-r", "72", "-png", "-singlefile", pdf.toString(),
                folder.resolve("page").toString());
        BufferedImage page = ImageIO.read(folder.resolve("page.png").toFile());
        assertEquals(200, page.getWidth());
        assertEquals(100, page.getHeight());
        assertArgbNear(0xFFFF0000, page.getRGB(100, 50), 8, "pixel 100, 50");
        assertArgbNear(0xFFFF0000, page.getRGB(52, 27), 8, "pixel 52, 27");
        assertArgbNear(0xFFFFFFFF, page.getRGB(47, 50), 8, "pixel 47, 50");
        assertArgbNear(0xFFFFFFFF, page.getRGB(100, 22), 8, "pixel 100, 22");
    }

    /** Fills the box in the colour, shows the text in black DejaVu Sans, and finishes the file. */
    private static void drawBoxAndText(long surface, double x, double y, double width, double height, int rgb,
            double fontSize, double textX, double textY, String text) {
        long cr = CairoGraphicsOutput.create(surface);
        CairoGraphicsOutput.fillRectangle(cr, x, y, width, height, (rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0,
                (rgb & 0xFF) / 255.0, 1);
        long face = CairoFreeTypeFontSystem.loadFontFaceWithPath(FixtureFonts.DEJAVU_SANS);
        CairoGraphicsOutput.setFontFace(cr, face);
        CairoGraphicsOutput.setFontSize(cr, fontSize);
        CairoGraphicsOutput.setColor(cr, 0, 0, 0, 1);
        CairoGraphicsOutput.moveTo(cr, textX, textY);
        CairoGraphicsOutput.showText(cr, text);
        CairoGraphicsOutput.dispose(cr);
        CairoFontFace.destroyFont(face);
        CairoSurface.dispose(surface);  // the last reference: the file is finished and closed
    }

    @Test
    void svgIsValidXmlAndDrawsTheShape() throws Exception {
        Path svg = folder.resolve("drawing.svg");
        long surface = CairoSvgSurface.create(svg.toString(), 120, 80);
        drawBoxAndText(surface, 20, 10, 40, 30, 0x0000FF, 20, 70, 70, "I");  // an outline: its stem is ink

        ExternalTools.runOk("xmllint", "--noout", svg.toString());
        Path png = folder.resolve("drawing.png");
        ExternalTools.runOk("rsvg-convert", "-d", "72", "-p", "72", "-o", png.toString(), svg.toString());
        BufferedImage image = ImageIO.read(png.toFile());
        assertEquals(120, image.getWidth());
        assertEquals(80, image.getHeight());
        assertEquals(0xFF0000FF, image.getRGB(40, 25));
        assertEquals(0, image.getRGB(10, 25) >>> 24);  // nothing drawn: transparent
        boolean inked = false;
        for (int y = 56; y < 70; y++)
            for (int x = 70; x < 80; x++)
                inked |= (image.getRGB(x, y) >>> 24) > 0x80;
        assertTrue(inked, "the text's outline is drawn");
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({"pdf", "svg"})
    void fileSurfacesThatCannotBeWrittenRaiseCairoException(String kind) {
        String missing = folder.resolve("missing/file." + kind).toString();
        String cut = folder.resolve("file." + kind).toString();
        for (String path : new String[] {missing, cut + "\0.txt"}) {
            CairoException e = assertThrows(CairoException.class, () -> create(kind, path).getAsLong());
            assertEquals("error while writing to output stream", e.getMessage());
        }
        assertEquals(List.of(), List.of(folder.toFile().list()));
        assertThrows(NullPointerException.class, () -> create(kind, null).getAsLong());
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({"pdf", "svg"})
    void fileSurfacesAreNotDrawnOntoThemselves(String kind) throws Exception {
        Path file = folder.resolve("self." + kind);
        long surface = create(kind, file.toString()).getAsLong();
        long cr = CairoGraphicsOutput.create(surface);
        CairoGraphicsOutput.fillRectangle(cr, 0, 0, 5, 5, 0, 1, 0, 1);
        assertThrows(IllegalArgumentException.class, () -> CairoGraphicsOutput.setSourceSurface(cr, surface, 1, 1));
        assertThrows(IllegalArgumentException.class, () -> CairoGraphicsOutput.mask(cr, surface, 1, 1));
        CairoGraphicsOutput.paint(cr);  // the context is not in error
        CairoGraphicsOutput.dispose(cr);
        // Used as the source of another context, it is replayed there.
        try (ImageTarget target = new ImageTarget(10, 10)) {
            CairoGraphicsOutput.setSourceSurface(target.context, surface, 0, 0);
            CairoSurface.dispose(surface);  // finished: the file is written
            CairoGraphicsOutput.paint(target.context);
            assertEquals(0xFF00FF00, target.pixel(2, 2));
        }
        if (kind.equals("svg"))
            ExternalTools.runOk("xmllint", "--noout", file.toString());
        else
            ExternalTools.runOk("pdfinfo", file.toString());
    }

    @Test
    void anImageSurfaceIsDrawnOntoItselfFromACopy() {
        try (ImageTarget target = new ImageTarget(4, 1)) {
            CairoGraphicsOutput.fillRectangle(target.context, 0, 0, 1, 1, 0, 1, 0, 1);
            CairoGraphicsOutput.setSourceSurface(target.context, target.surface, 1, 0);
            CairoGraphicsOutput.rectangle(target.context, 1, 0, 1, 1);
            CairoGraphicsOutput.fill(target.context);
            assertArrayEquals(new int[] {0xFF00FF00, 0xFF00FF00, 0, 0}, target.pixels());
        }
    }

    private static LongSupplier create(String kind, String path) {
        return kind.equals("pdf") ? () -> CairoPdfSurface.create(path, 10, 10) : () -> CairoSvgSurface.create(path, 10, 10);
    }

    /** The document rendered at 72 dpi, one pixel a point. */
    private BufferedImage rendered(String kind, Path file) throws Exception {
        Path png = folder.resolve(file.getFileName() + ".rendered.png");
        if (kind.equals("pdf"))
            ExternalTools.runOk("pdftoppm", "-r", "72", "-png", "-singlefile", file.toString(),
                    png.toString().replaceAll("\\.png$", ""));
        else
            ExternalTools.runOk("rsvg-convert", "-d", "72", "-p", "72", "-o", png.toString(), file.toString());
        return ImageIO.read(png.toFile());
    }

    @ParameterizedTest(name = "{0}, {1}")
    @CsvSource({"pdf, markDirty", "pdf, markDirtyRect", "svg, markDirty", "svg, markDirtyRect"})
    void imagesPaintedIntoADocumentCanStillBeMarkedDirty(String kind, String nativeName) throws Exception {
        // In a JVM of its own: cairo ends the process when a surface with snapshots is marked dirty.
        Path file = folder.resolve("dirty." + kind);
        ExternalTools.Result result = ExternalTools.runJava(null, GraphicsChildJvm.class.getName(),
                "mark-dirty-after-document", kind, file.toString(), nativeName);
        assertEquals(0, result.exitStatus, result.output);
        assertEquals("marked dirty\n", result.output);
        assertArgbNear(0xFF0000FF, rendered(kind, file).getRGB(6, 2), 8, "the image as marked dirty");
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({"pdf", "svg"})
    void aDisposedImageSurfaceIsNoLongerReadByTheDocument(String kind) throws Exception {
        Path file = folder.resolve("disposed." + kind);
        long document = GraphicsChildJvm.createDocument(kind, file.toString(), 16, 16);
        long cr = CairoGraphicsOutput.create(document);
        CairoSurface.dispose(document);
        try (NativeMemory memory = new NativeMemory(16 * 64, 0)) {
            memory.fillOpaque(0xFF0000);
            long image = CairoBitmapSurface.createForAddress(memory.address, 16, 16, 64, ImageTarget.ARGB32);
            CairoGraphicsOutput.setSourceSurface(cr, image, 0, 0);
            CairoGraphicsOutput.paint(cr);
            CairoSurface.dispose(image);
            memory.fillOpaque(0x0000FF);  // the caller's again: what it does is its own affair
            CairoGraphicsOutput.dispose(cr);  // the document is written now
        }
        assertArgbNear(0xFFFF0000, rendered(kind, file).getRGB(8, 8), 8, "the image as it was painted");
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({"pdf", "svg"})
    void anImageFreedBeforeTheDocumentEndsIsNeverRead(String kind) throws Exception {
        // In a JVM of its own, as AddressSanitizer ends the process at a read of freed memory.
        Path file = folder.resolve("freed." + kind);
        ExternalTools.Result result = ExternalTools.runJava(null, GraphicsChildJvm.class.getName(),
                "image-freed-before-document-ends", kind, file.toString());
        assertEquals(0, result.exitStatus, result.output);
        assertEquals("written\n", result.output);
        assertArgbNear(0xFFFF0000, rendered(kind, file).getRGB(8, 8), 8, "the image as it was painted");
    }

    @Test
    void aContextOnADisposedImageSurfaceNoLongerWritesItsMemory() {
        try (NativeMemory memory = new NativeMemory(4 * 16, 0)) {
            long surface = CairoBitmapSurface.createForAddress(memory.address, 4, 4, 16, ImageTarget.ARGB32);
            long cr = CairoGraphicsOutput.create(surface);
            CairoSurface.dispose(surface);
            CairoException e = assertThrows(CairoException.class,
                    () -> CairoGraphicsOutput.fillRectangle(cr, 0, 0, 4, 4, 1, 1, 1, 1));
            assertEquals("the target surface has been finished", e.getMessage());
            CairoGraphicsOutput.dispose(cr);
            assertArrayEquals(new byte[4 * 16], memory.bytes());
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({"paint", "showText", "drawText"})
    void drawingOnADisposedImageSurfaceRaisesForTextAsForPaint(String call) {
        try (NativeMemory memory = new NativeMemory(16 * 64, 0)) {
            long surface = CairoBitmapSurface.createForAddress(memory.address, 16, 16, 64, ImageTarget.ARGB32);
            long cr = CairoGraphicsOutput.create(surface);
            CairoGraphicsOutput.setColor(cr, 1, 1, 1, 1);
            CairoGraphicsOutput.moveTo(cr, 1, 12);
            CairoSurface.dispose(surface);
            Runnable draw = switch (call) {
                case "paint" -> () -> CairoGraphicsOutput.paint(cr);
                case "showText" -> () -> CairoGraphicsOutput.showText(cr, "HH");
                default -> () -> CairoGraphicsOutput.drawText(cr, "HH", 1, 1, 12, 1, 1, 1, 1);
            };
            CairoException e = assertThrows(CairoException.class, draw::run, call);
            assertEquals("the target surface has been finished", e.getMessage());
            CairoGraphicsOutput.dispose(cr);
            assertArrayEquals(new byte[16 * 64], memory.bytes(), call);
        }
    }

    @ParameterizedTest(name = "{0}, {1}, file size limit {2}")
    @CsvSource({
        "pdf, context-first, 128", "pdf, surface-first, 128", "svg, context-first, 128", "svg, surface-first, 128",
        "pdf, context-first, unlimited", "svg, surface-first, unlimited",
    })
    void aDocumentThatCannotBeWrittenRaisesWhereItIsFinished(String kind, String order, String limit)
            throws Exception {
        // The child's writes beyond the limit fail (the JVM ignores SIGXFSZ): as on a full disk.
        Path file = folder.resolve("limited." + kind);
        List<String> command = new java.util.ArrayList<>(List.of("sh", "-c", "ulimit -f " + limit + " && exec \"$@\"", "sh"));
        command.addAll(ExternalTools.javaCommand(null, GraphicsChildJvm.class.getName(), "document-write-failure", kind,
                file.toString(), order));
        ExternalTools.Result result = ExternalTools.run(command);
        assertEquals(0, result.exitStatus, result.output);
        boolean limited = !limit.equals("unlimited");
        String raised = limited ? "raised com.vexmar.graphics.cairo.CairoException: error while writing to output stream"
                : "returned";
        String first = order.equals("context-first") ? "context" : "surface";
        String second = order.equals("context-first") ? "surface" : "context";
        // Only the disposal that drops the last reference finishes the document.
        assertEquals(first + " returned\n" + second + " " + raised + "\npng " + (limited ? 11 : 0) + "\n", result.output);
    }

    @Test
    void fifosAndDevicesAreRefusedWithoutWaiting() throws Exception {
        Path fifo = Fifo.make(folder.resolve("fifo"));
        for (String path : new String[] {fifo.toString(), "/dev/null"}) {
            for (String kind : new String[] {"pdf", "svg"}) {
                CairoException e = assertThrows(CairoException.class,
                        () -> Fifo.callWithin(fifo, () -> create(kind, path).getAsLong()), path);
                assertEquals("error while writing to output stream", e.getMessage());
            }
            try (ImageTarget target = new ImageTarget(2, 2)) {
                assertEquals(11, Fifo.callWithin(fifo, () -> CairoSurface.saveToPng(target.surface, path)), path);
            }
        }
        assertEquals(List.of("fifo"), List.of(folder.toFile().list()));
    }

    // Samba and NFSv4 servers hold leases on the files they serve: writing one waits until the
    // server gives the lease up.
    @ParameterizedTest(name = "{0}")
    @CsvSource({"png, \u0089PNG", "pdf, %PDF", "svg, <?xml"})
    void aFileUnderALeaseIsWrittenOnceTheLeaseIsGivenUp(String kind, String start) throws Exception {
        Path file = Files.writeString(folder.resolve("leased." + kind), "what was there before");
        try (FileLease lease = FileLease.hold(file)) {
            if (kind.equals("png")) {
                try (ImageTarget target = new ImageTarget(2, 2)) {
                    assertEquals(0, CairoSurface.saveToPng(target.surface, file.toString()));
                }
            } else {
                CairoSurface.dispose(create(kind, file.toString()).getAsLong());
            }
            lease.assertGivenUp();
        }
        assertTrue(Files.readString(file, StandardCharsets.ISO_8859_1).startsWith(start), kind);
    }

    @Test
    void zeroSurfaceHandlesAreRefused() {
        for (Runnable call : new Runnable[] {() -> CairoSurface.dispose(0), () -> CairoSurface.flush(0),
                () -> CairoSurface.markDirty(0), () -> CairoSurface.markDirtyRect(0, 0, 0, 1, 1)})
            assertThrows(NullPointerException.class, call::run);
    }
}
