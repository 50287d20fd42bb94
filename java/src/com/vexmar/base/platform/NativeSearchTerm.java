package com.vexmar.base.platform;

/**
 * A term searched for in raw UTF-8 memory, with its upper- and lower-case forms, matched whole
 * however long. The data address 0 holds no bytes.
 */
public final class NativeSearchTerm {
    static {
        System.loadLibrary("norvane");
    }

    private NativeSearchTerm() {}

    /** The term's handle, or 0 when it cannot be made (a term with U+0000). */
    public static native long create(String term, String firstCase, String secondCase);

    public static native void dispose(long term);

    public static native boolean isContainedIn(long term, long data, int length);

    public static native boolean isContainedInIgnoreCase(long term, long data, int length);

    public static native boolean isContainedAsWordIn(long term, long data, int length);
}
