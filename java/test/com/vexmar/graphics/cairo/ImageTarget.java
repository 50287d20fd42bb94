package com.vexmar.graphics.cairo;

import com.vexmar.graphics.NativeMemory;

/** An ARGB32 image surface over memory of the test's own, with a context on it. */
public final class ImageTarget implements AutoCloseable {
    public static final int ARGB32 = 0;

    public final int width;
    public final int height;
    public final int stride;
    public final NativeMemory memory;
    public final long surface;
    public final long context;

    /** A surface whose every byte starts as fill (0: transparent black). */
    public ImageTarget(int width, int height, int fill) {
        this.width = width;
        this.height = height;
        this.stride = CairoBitmapSurface.strideForWidthNative(ARGB32, width);
        this.memory = new NativeMemory(stride * height, fill);
        this.surface = CairoBitmapSurface.createForAddress(memory.address, width, height, stride, ARGB32);
        this.context = CairoGraphicsOutput.create(surface);
    }

    public ImageTarget(int width, int height) {
        this(width, height, 0);
    }

    /** The pixels as 0xAARRGGBB after cairo has finished drawing, row by row. */
    public int[] pixels() {
        CairoSurface.flush(surface);
        byte[] bytes = memory.bytes();
        int[] pixels = new int[width * height];
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                int i = y * stride + 4 * x;  // blue, green, red, alpha in memory
                pixels[y * width + x] = (bytes[i] & 0xFF) | (bytes[i + 1] & 0xFF) << 8 | (bytes[i + 2] & 0xFF) << 16
                        | (bytes[i + 3] & 0xFF) << 24;
            }
        }
        return pixels;
    }

    public int pixel(int x, int y) {
        return pixels()[y * width + x];
    }

    /** Fails unless each of the four bytes of the two 0xAARRGGBB pixels differ by tolerance at most. */
    public static void assertArgbNear(int expected, int actual, int tolerance, String where) {
        for (int shift = 0; shift < 32; shift += 8) {
            int want = expected >>> shift & 0xFF;
            int got = actual >>> shift & 0xFF;
            if (Math.abs(want - got) > tolerance)
                throw new AssertionError(String.format("%s: %08X is not about %08X", where, actual, expected));
        }
    }

    @Override
    public void close() {
        CairoGraphicsOutput.dispose(context);
        CairoSurface.dispose(surface);
        memory.close();
    }
}
