package com.vexmar.base.platform;

import java.nio.ByteBuffer;

/** Zero-filled native memory and direct buffers over native memory. */
public final class NativeMemoryBlock {
    static {
        System.loadLibrary("norvane");
    }

    private NativeMemoryBlock() {}

    /** The address of size zero bytes, or 0 when size is negative or memory is exhausted. */
    public static native long allocateMemory(int size);

    /**
     * A direct buffer over capacity bytes at the address, which it does not own; null when the
     * address is 0 or the capacity is negative or above Integer.MAX_VALUE.
     */
    public static native ByteBuffer allocateByteBuffer(long address, long capacity);

    /** Frees memory of {@link #allocateMemory}; 0 is allowed. */
    public static native void free(long address);
}
