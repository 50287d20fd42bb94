package com.vexmar.base.platform;

/** The Windows registry; on other platforms it holds nothing. */
public final class WindowsRegistry {
    static {
        System.loadLibrary("norvane");
    }

    private WindowsRegistry() {}

    /** The string value, or null. */
    public static native String readRegistryStringValue(String key, String valueName);
}
