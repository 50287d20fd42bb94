package com.vexmar.graphics;

import com.vexmar.base.geom.DoublePoint;
import com.vexmar.graphics.cairo.CairoFontFace;
import com.vexmar.graphics.cairo.CairoGraphicsOutput;
import com.vexmar.graphics.cairo.ImageTarget;
import com.vexmar.graphics.cairo.freetype.CairoFreeTypeFontSystem;
import com.vexmar.graphics.cairo.CairoException;
import com.vexmar.graphics.cairo.CairoPath;
import com.vexmar.graphics.cairo.freetype.FaceLoadingThreads;
import com.vexmar.test.ExternalTools;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Map;

/** What the tests must see in a process of its own: init, and calls made before it. */
public final class GraphicsChildJvm {
    private GraphicsChildJvm() {}

    /** Runs a case of this class in a JVM of its own with the library preloaded (after AddressSanitizer's). */
    public static ExternalTools.Result runWithPreload(String library, String... args) throws Exception {
        String inherited = System.getenv("LD_PRELOAD");
        String preload = inherited == null || inherited.isEmpty() ? library : inherited + ":" + library;
        return ExternalTools.runJavaWithEnvironment(Map.of("LD_PRELOAD", preload), null,
                GraphicsChildJvm.class.getName(), args);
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
            default:
                throw new IllegalArgumentException(args[0]);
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
