package com.vexmar.base.platform;

/** Machine and process queries. */
public final class Platform {
    static {
        System.loadLibrary("norvane");
    }

    private Platform() {}

    public static native void simulateCrashInNativeCode();

    /** Puts the calling thread into the idle I/O class. */
    public static native void initThreadForBackgroundIONative();

    /** Windows only: ends the process on other platforms. */
    public static native String getNativeComputerName();

    public static native long getProcessMemoryUsage();

    public static native boolean supportsWindowsDpiAwareFunctionality();

    /** The monotonic clock in nanoseconds, comparable within one boot. */
    public static native long getHighResolutionClockTimeNanos();

    public static native boolean hasAVX2();

    public static native boolean isX64();
}
