package com.vexmar.base.platform;

import java.io.IOException;

/** The folder in which this process records its named POSIX resources, and its clean-up. */
public final class PosixUtilities {
    static {
        System.loadLibrary("norvane");
    }

    private PosixUtilities() {}

    /** Sets up this process's folder for the id (one path component) and returns it. */
    public static native String initPosixResourceManagementNative(String id) throws IOException;

    /** Removes what a finished process recorded in its folder. */
    public static native void cleanUpSharedPosixResourcesNative(String folder) throws IOException;
}
