package com.vexmar.graphics;

import com.vexmar.base.geom.DoublePoint;
import com.vexmar.graphics.cairo.CairoFontFace;
import com.vexmar.graphics.cairo.CairoGraphicsOutput;
import com.vexmar.graphics.cairo.ImageTarget;
import com.vexmar.graphics.cairo.freetype.CairoFreeTypeFontSystem;
import com.vexmar.graphics.cairo.freetype.FaceLoadingThreads;
import java.nio.file.Files;
import java.nio.file.Path;

/** What the tests must see in a process of its own: init, and calls made before it. */
public final class GraphicsChildJvm {
    private GraphicsChildJvm() {}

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
