package com.vexmar.base.platform;

/**
 * System V shared memory between processes: a server creates a zero-filled block whose name a
 * client in another process attaches to while the server is still attached.
 */
public final class SharedMemory {
    static {
        System.loadLibrary("norvane");
    }

    private SharedMemory() {}

    /** The block's handle, or 0 (the failure is logged). */
    public static native long createServerNative(long size);

    /** The block's handle, or 0 (the failure is logged). */
    public static native long createClientNative(String name, long size);

    /** Detaches and frees the handle; 0 is ignored. */
    public static native void destroy(long memory);

    /** The block's address; 0 for the handle 0. */
    public static native long getSharedMemoryAddress(long memory);

    /** The segment's name (its decimal id); null for the handle 0. */
    public static native String getSharedMemoryName(long memory);
}
