package com.vexmar.base.file_notification.linux;

import java.io.IOException;

/** The process-wide side of the native file notification: start-up and the reader of changes. */
public final class LinuxFileNotificationSystem {
    static {
        System.loadLibrary("fendrel");
    }

    private LinuxFileNotificationSystem() {}

    /**
     * Opens the one inotify instance of the process and looks up the watcher callbacks; called
     * once, before anything else. A missing callback ends the process with status 1.
     */
    public static native void init() throws IOException;

    /**
     * Reports every change to the callbacks of the live watchers, on the calling thread, and never
     * returns while the process lives (only with an IOException when inotify cannot be read). One
     * thread reports at a time: a second caller waits until the first has returned. Refused in a
     * callback (IllegalStateException).
     */
    public static native void readNotifications() throws IOException;
}
