package com.vexmar.base.platform;

/** Windows services; on other platforms they do nothing. */
public final class WindowsPlatform {
    static {
        System.loadLibrary("norvane");
    }

    private WindowsPlatform() {}

    public static native void SetProcessDpiAwareness(int awareness);

    /** Whether the file could be opened with the operation; always 1 on other platforms. */
    public static native int ShellExecute(String operation, String file, String parameters);

    public static native int closeWindowImpl(long window);
}
