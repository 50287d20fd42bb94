package com.vexmar.graphics.cairo.freetype;

import com.vexmar.graphics.cairo.CairoFontFace;
import com.vexmar.graphics.cairo.CairoFontOptions;
import com.vexmar.graphics.cairo.CairoScaledFont;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;

/**
 * Threads that load faces of one font in bursts and free them in bursts, so that they make and
 * free FreeType faces at the same moments; one face of each burst is measured.
 */
public final class FaceLoadingThreads {
    private FaceLoadingThreads() {}

    static final int BURST = 16;

    /** The advance of 'a' in the face at size 1000, without hinting. */
    public static double advanceOfA(long face) {
        long options = CairoFontOptions.createDefault();
        CairoFontOptions.setHintMetrics(options, 1);
        long font = CairoScaledFont.create(face, options, 1000);
        double advance = CairoScaledFont.getTextExtents(font, "a").mXAdvance;
        CairoScaledFont.dispose(font);
        CairoFontOptions.destroy(options);
        return advance;
    }

    /** Runs the threads; returns, per thread, the rounds whose faces all loaded and measured the advance. */
    public static List<Integer> run(Path font, double advance, int threads, int rounds) throws Exception {
        byte[] bytes = Files.readAllBytes(font);
        CountDownLatch start = new CountDownLatch(threads);
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        try {
            List<Future<Integer>> futures = new ArrayList<>();
            for (int t = 0; t < threads; t++) {
                futures.add(pool.submit(() -> {
                    start.countDown();
                    start.await();
                    int good = 0;
                    long[] faces = new long[BURST];
                    for (int round = 0; round < rounds; round++) {
                        for (int i = 0; i < BURST; i++) {
                            faces[i] = i % 2 == 0 ? CairoFreeTypeFontSystem.loadFontFaceWithData(bytes)
                                    : CairoFreeTypeFontSystem.loadFontFaceWithPath(font.toString());
                        }
                        if (Arrays.stream(faces).allMatch(face -> face != 0) && advanceOfA(faces[round % BURST]) == advance)
                            good++;
                        for (long face : faces) {
                            if (face != 0)
                                CairoFontFace.destroyFont(face);
                        }
                    }
                    return good;
                }));
            }
            List<Integer> results = new ArrayList<>();
            for (Future<Integer> future : futures)
                results.add(future.get(60, TimeUnit.SECONDS));
            return results;
        } finally {
            pool.shutdownNow();
        }
    }
}
