package com.vexmar.base.platform;

/** Whole files mapped into native memory; read them through {@link NativeMemoryBlock#allocateByteBuffer}. */
public final class MemoryMappedFile {
    static {
        System.loadLibrary("norvane");
    }

    private MemoryMappedFile() {}

    /**
     * Maps the regular file at the path, writable mappings through to the file, read-only ones
     * private. The mapping's handle, or 0 when the file is missing, empty, not a regular file or
     * cannot be mapped.
     */
    public static native long mapFile(String path, boolean writable);

    /** The mapping's start address; 0 for the handle 0. */
    public static native long getAddress(long mapping);

    /** The mapped length; 0 for the handle 0. */
    public static native long getLength(long mapping);

    /** Unmaps and closes the file, once per mapping; true when both succeeded, false for the handle 0. */
    public static native boolean unmap(long mapping);
}
