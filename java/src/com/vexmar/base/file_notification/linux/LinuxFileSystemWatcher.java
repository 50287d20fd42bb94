package com.vexmar.base.file_notification.linux;

/**
 * One watched folder, optionally with everything below it. Changes arrive on the reader thread
 * of {@link LinuxFileNotificationSystem#readNotifications} as paths relative to the folder; a
 * callback must not create or destroy watchers.
 */
public class LinuxFileSystemWatcher {
    public static final int CREATED = 1;
    public static final int DELETED = 2;
    public static final int MODIFIED = 4;
    public static final int MOVED = 8;
    public static final int CLOSED_AFTER_WRITING = 16;

    // Not the watcher itself: a subclass may lock that in its callbacks, which dispose waits for.
    private final Object handleLock = new Object();
    private long handle;

    /** Watches the folder itself; sub-folders once {@link #watchSubHierarchy} has run. */
    public LinuxFileSystemWatcher(String path, int flags, boolean recursive) {
        handle = create(path, flags, recursive);
    }

    /** Walks the folder and watches every sub-folder; returns when done or stopped. */
    public void watchSubHierarchy() {
        addSubHierarchyWatchers(handle);
    }

    /** Ends a walk running on another thread, and every later one of this watcher. */
    public void stopWatchingSubHierarchy() {
        stopAddingSubHierarchyWatchers(handle);
    }

    public void stopWatcher() {
        stop(handle);
    }

    /** Removes every watch; no callback follows once this returns. */
    public void dispose() {
        synchronized (handleLock) {
            if (handle != 0) {
                destroy(handle);
                handle = 0;
            }
        }
    }

    protected void fileCreated(String relativePath) {}

    protected void fileModified(String relativePath) {}

    protected void fileDeleted(String relativePath) {}

    private native long create(String path, int flags, boolean recursive);

    private native void addSubHierarchyWatchers(long watcher);

    private native void stopAddingSubHierarchyWatchers(long watcher);

    private static native void stop(long watcher);

    private native void destroy(long watcher);
}
