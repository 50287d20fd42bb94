package com.vexmar.base.platform;

import java.io.IOException;

/** Counting semaphores shared between processes by name. */
public final class NamedSemaphore {
    static {
        System.loadLibrary("norvane");
    }

    private NamedSemaphore() {}

    /** A new semaphore under a fresh name, removed again by {@link #dispose}. */
    public static native long createServerNative(int initialCount) throws IOException;

    /** Opens the semaphore of another process by its name. */
    public static native long createClientNative(String name) throws IOException;

    /** The name; null for the handle 0. */
    public static native String getName(long semaphore);

    /** Closes the semaphore (a server's also loses its name); 0 is ignored. */
    public static native void dispose(long semaphore);

    /** Waits for the count; the handle 0 raises IllegalArgumentException. */
    public static native void aquire(long semaphore) throws IOException;

    /** Takes the count if it is there; false for the handle 0. */
    public static native boolean tryAquire(long semaphore) throws IOException;

    /**
     * Waits at most the given seconds; a negative or NaN timeout makes one attempt. False for the
     * handle 0.
     */
    public static native boolean timedAquire(long semaphore, double seconds) throws IOException;

    /**
     * Adds count (nothing for the handle 0); a count that would pass the maximum (2^31 - 1) raises
     * IllegalStateException after the releases that fit.
     */
    public static native void release(long semaphore, int count);
}
