package com.vexmar.graphics;

import java.lang.reflect.Field;
import java.lang.reflect.Method;

/**
 * Native memory for image surfaces, as the application hands cairo its own pixels. Uses the JDK's
 * unsupported memory access through reflection, so that no extra native library is needed.
 */
public final class NativeMemory implements AutoCloseable {
    private static final Object UNSAFE;
    private static final Method ALLOCATE;
    private static final Method FREE;
    private static final Method SET;
    private static final Method COPY;
    private static final long BYTE_ARRAY_OFFSET;

    static {
        try {
            Class<?> type = Class.forName("sun.misc.Unsafe");
            Field field = type.getDeclaredField("theUnsafe");
            field.setAccessible(true);
            UNSAFE = field.get(null);
            ALLOCATE = type.getMethod("allocateMemory", long.class);
            FREE = type.getMethod("freeMemory", long.class);
            SET = type.getMethod("setMemory", long.class, long.class, byte.class);
            COPY = type.getMethod("copyMemory", Object.class, long.class, Object.class, long.class, long.class);
            BYTE_ARRAY_OFFSET = ((Number) type.getMethod("arrayBaseOffset", Class.class).invoke(UNSAFE, byte[].class))
                    .longValue();
        } catch (ReflectiveOperationException e) {
            throw new ExceptionInInitializerError(e);
        }
    }

    public final long address;
    public final int size;

    /** size bytes, each set to fill. */
    public NativeMemory(int size, int fill) {
        this.size = size;
        this.address = (Long) call(ALLOCATE, (long) size);
        call(SET, address, (long) size, (byte) fill);
    }

    /** A copy of the memory as it is now. */
    public byte[] bytes() {
        byte[] copy = new byte[size];
        call(COPY, null, address, copy, BYTE_ARRAY_OFFSET, (long) size);
        return copy;
    }

    /** Replaces the memory with the bytes. */
    public void write(byte[] bytes) {
        call(COPY, bytes, BYTE_ARRAY_OFFSET, null, address, (long) Math.min(bytes.length, size));
    }

    /** Opaque ARGB32 pixels of one colour 0xRRGGBB: the bytes blue, green, red, alpha over and over. */
    public void fillOpaque(int rgb) {
        byte[] bytes = new byte[size];
        for (int i = 0; i + 3 < size; i += 4) {
            bytes[i] = (byte) rgb;
            bytes[i + 1] = (byte) (rgb >> 8);
            bytes[i + 2] = (byte) (rgb >> 16);
            bytes[i + 3] = (byte) 0xFF;
        }
        write(bytes);
    }

    @Override
    public void close() {
        call(FREE, address);
    }

    private static Object call(Method method, Object... args) {
        try {
            return method.invoke(UNSAFE, args);
        } catch (ReflectiveOperationException e) {
            throw new IllegalStateException(e);
        }
    }
}
