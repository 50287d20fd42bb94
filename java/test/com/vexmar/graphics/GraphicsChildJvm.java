package com.vexmar.graphics;

import com.vexmar.base.geom.DoublePoint;
import com.vexmar.graphics.cairo.CairoBitmapSurface;
import com.vexmar.graphics.cairo.CairoFontFace;
import com.vexmar.graphics.cairo.CairoGraphicsOutput;
import com.vexmar.graphics.cairo.ImageTarget;
import com.vexmar.graphics.cairo.freetype.CairoFreeTypeFontSystem;
import com.vexmar.graphics.cairo.CairoException;
import com.vexmar.graphics.cairo.CairoPath;
import com.vexmar.graphics.cairo.CairoPdfSurface;
import com.vexmar.graphics.cairo.CairoSurface;
import com.vexmar.graphics.cairo.CairoSvgSurface;
import com.vexmar.graphics.cairo.freetype.FaceLoadingThreads;
import com.vexmar.test.ExternalTools;
import java.io.RandomAccessFile;
import java.nio.file.Files;
import java.nio.file.Path;

/** What the tests must see in a process of its own: init, and calls made before it. */
public final class GraphicsChildJvm {
    private GraphicsChildJvm() {}

    /** Runs a case of this class in a JVM of its own with the library preloaded (after AddressSanitizer's). */
    public static ExternalTools.Result runWithPreload(String library, String... args) throws Exception {
        return ExternalTools.runJavaWithPreload(library, null, GraphicsChildJvm.class.getName(), args);
    }

    public static void main(String[] args) throws Exception {
        switch (args[0]) {
            case "init":
                CairoGraphicsOutput.init();
                System.out.println("initialised");
                break;
            case "glimrel-before-init":
                try (ImageTarget target = new ImageTarget(4, 4)) {
                    // Natives that need no Java class work before init.
                    CairoGraphicsOutput.rectangle(target.context, 0, 0, 1, 1);
                    report(() -> CairoGraphicsOutput.getFillExtents(target.context));
                    report(() -> CairoGraphicsOutput.getClipBounds(target.context));
                    report(() -> CairoGraphicsOutput.convertPositionToSurfacePosition(target.context,
                            new DoublePoint(1, 1)));
                }
                break;
            case "lettrix-before-init":
                System.out.println("path " + CairoFreeTypeFontSystem.loadFontFaceWithPath(args[1]));
                System.out.println("data " + CairoFreeTypeFontSystem.loadFontFaceWithData(Files.readAllBytes(Path.of(args[1]))));
                break;
            case "lettrix-load":
                CairoFreeTypeFontSystem.init();
                long path = CairoFreeTypeFontSystem.loadFontFaceWithPath(args[1]);
                System.out.println("path " + (path != 0));
                long data = CairoFreeTypeFontSystem.loadFontFaceWithData(Files.readAllBytes(Path.of(args[1])));
                System.out.println("data " + (data != 0));
                if (path != 0)
                    CairoFontFace.destroyFont(path);
                if (data != 0)
                    CairoFontFace.destroyFont(data);
                break;
            case "lettrix-threads":
                CairoGraphicsOutput.init();
                CairoFreeTypeFontSystem.init();
                System.out.println(FaceLoadingThreads.run(Path.of(args[1]), Double.parseDouble(args[2]), 8, 20));
                break;
            case "paths-of-a-broken-context":
                CairoGraphicsOutput.init();
                try (ImageTarget target = new ImageTarget(4, 4)) {
                    CairoPath.dispose(CairoGraphicsOutput.copyPath(target.context));
                    try {
                        CairoGraphicsOutput.restore(target.context);
                    } catch (CairoException expected) {
                    }
                    for (int i = 0; i < 10; i++) {
                        report(() -> CairoGraphicsOutput.copyPath(target.context));
                        report(() -> CairoGraphicsOutput.copyPathFlat(target.context));
                    }
                }
                break;
            case "mark-dirty-after-document":
                markDirtyAfterDocument(args[1], args[2], args[3]);
                break;
            case "image-freed-before-document-ends":
                imageFreedBeforeDocumentEnds(args[1], args[2]);
                break;
            case "document-write-failure":
                documentWriteFailure(args[1], args[2], args[3]);
                break;
            case "strides-over-a-block":
                stridesOverABlock(java.util.Arrays.copyOfRange(args, 1, args.length));
                break;
            case "lettrix-truncated-font": {
                CairoGraphicsOutput.init();
                CairoFreeTypeFontSystem.init();
                long face = CairoFreeTypeFontSystem.loadFontFaceWithPath(args[1]);
                try (RandomAccessFile file = new RandomAccessFile(args[1], "rw")) {
                    file.setLength(0);  // in place, as another program rewriting the font would
                }
                System.out.println("advance " + FaceLoadingThreads.advanceOfA(face));
                CairoFontFace.destroyFont(face);
                break;
            }
            default:
                throw new IllegalArgumentException(args[0]);
        }
    }

    /** A PDF or SVG surface (kind "pdf" or "svg") writing to the path. */
    public static long createDocument(String kind, String path, double width, double height) {
        return kind.equals("pdf") ? CairoPdfSurface.create(path, width, height)
                : CairoSvgSurface.create(path, width, height);
    }

    /** Paints a red image into an 8 x 4 document, turns it blue unflushed, marks it dirty and paints it on the right. */
    private static void markDirtyAfterDocument(String kind, String path, String native_) {
        CairoGraphicsOutput.init();
        long document = createDocument(kind, path, 8, 4);
        long cr = CairoGraphicsOutput.create(document);
        try (ImageTarget image = new ImageTarget(4, 4)) {
            image.memory.fillOpaque(0xFF0000);
            CairoSurface.markDirty(image.surface);
            CairoGraphicsOutput.setSourceSurface(cr, image.surface, 0, 0);
            CairoGraphicsOutput.paint(cr);
            image.memory.fillOpaque(0x0000FF);
            if (native_.equals("markDirty"))
                CairoSurface.markDirty(image.surface);
            else
                CairoSurface.markDirtyRect(image.surface, 0, 0, 4, 4);
            CairoGraphicsOutput.setSourceSurface(cr, image.surface, 4, 0);
            CairoGraphicsOutput.rectangle(cr, 4, 0, 4, 4);
            CairoGraphicsOutput.fill(cr);
        }
        CairoGraphicsOutput.dispose(cr);
        CairoSurface.dispose(document);
        System.out.println("marked dirty");
    }

    /** The documented order: the image surface disposed, its memory freed, then the document's context disposed. */
    private static void imageFreedBeforeDocumentEnds(String kind, String path) {
        CairoGraphicsOutput.init();
        long document = createDocument(kind, path, 16, 16);
        long cr = CairoGraphicsOutput.create(document);
        CairoSurface.dispose(document);  // the context's reference is the last
        NativeMemory memory = new NativeMemory(16 * 64, 0);
        memory.fillOpaque(0xFF0000);
        long image = CairoBitmapSurface.createForAddress(memory.address, 16, 16, 64, ImageTarget.ARGB32);
        CairoGraphicsOutput.setSourceSurface(cr, image, 0, 0);
        CairoGraphicsOutput.paint(cr);
        CairoSurface.dispose(image);
        memory.close();
        CairoGraphicsOutput.dispose(cr);  // the document is written now
        System.out.println("written");
    }

    /** A document of noise disposed in the given order, each disposal reported, then the noise written as PNG. */
    private static void documentWriteFailure(String kind, String path, String order) {
        CairoGraphicsOutput.init();
        long document = createDocument(kind, path, 300, 300);
        long cr = CairoGraphicsOutput.create(document);
        try (ImageTarget noise = new ImageTarget(300, 300)) {
            byte[] bytes = new byte[noise.memory.size];
            new java.util.Random(1).nextBytes(bytes);  // no compression makes it small
            noise.memory.write(bytes);
            CairoSurface.markDirty(noise.surface);
            CairoGraphicsOutput.setSourceSurface(cr, noise.surface, 0, 0);
            CairoGraphicsOutput.paint(cr);
            Runnable disposeContext = () -> CairoGraphicsOutput.dispose(cr);
            Runnable disposeDocument = () -> CairoSurface.dispose(document);
            boolean contextFirst = order.equals("context-first");
            reportWithMessage(contextFirst ? "context" : "surface", contextFirst ? disposeContext : disposeDocument);
            reportWithMessage(contextFirst ? "surface" : "context", contextFirst ? disposeDocument : disposeContext);
            System.out.println("png " + CairoSurface.saveToPng(noise.surface, path + ".png"));
        }
    }

    /** A 400 x 400 surface over a block of 640,000 bytes at each stride, painted if it is made. */
    private static void stridesOverABlock(String[] strides) {
        CairoGraphicsOutput.init();
        try (NativeMemory memory = new NativeMemory(400 * 1600, 0)) {
            for (String stride : strides) {
                reportWithMessage("stride " + stride, () -> {
                    long surface = CairoBitmapSurface.createForAddress(memory.address, 400, 400,
                            Integer.parseInt(stride), ImageTarget.ARGB32);
                    long cr = CairoGraphicsOutput.create(surface);
                    CairoGraphicsOutput.paint(cr);
                    CairoGraphicsOutput.dispose(cr);
                    CairoSurface.dispose(surface);
                });
            }
        }
    }

    private static void reportWithMessage(String what, Runnable call) {
        try {
            call.run();
            System.out.println(what + " returned");
        } catch (RuntimeException e) {
            System.out.println(what + " raised " + e);
        }
    }

    private static void report(Runnable call) {
        try {
            call.run();
            System.out.println("returned");
        } catch (RuntimeException e) {
            System.out.println("raised " + e.getClass().getName());
        }
    }
}
