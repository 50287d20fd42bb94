package com.vexmar.base.file_notification.linux;

import java.util.function.BooleanSupplier;

/**
 * One watched folder, optionally with everything below it. Changes arrive on the reader thread
 * of {@link LinuxFileNotificationSystem#readNotifications} as paths relative to the folder; a
 * callback cannot create or dispose watchers (IllegalStateException). Once disposed, every call
 * but dispose fails with IllegalArgumentException.
 */
public class LinuxFileSystemWatcher {
    public static final int CREATED = 1;
    public static final int DELETED = 2;
    public static final int MODIFIED = 4;
    public static final int MOVED = 8;
    public static final int CLOSED_AFTER_WRITING = 16;

    // Not the watcher itself: a subclass may lock that in its callbacks, which dispose waits for.
    // Guards handle, walks and destroying; never held while a native waits for the reader.
    private final Object handleLock = new Object();
    private long handle;  // 0 once a dispose took it
    private int walks;  // walks running on handle, which dispose waits for before it frees it
    private boolean destroying;  // from a dispose taking handle until the native watcher is gone

    /** Watches the folder itself; sub-folders once {@link #watchSubHierarchy} has run. */
    public LinuxFileSystemWatcher(String path, int flags, boolean recursive) {
        handle = create(path, flags, recursive);
    }

    /** Walks the folder and watches every sub-folder; returns when done, stopped or disposed. */
    public void watchSubHierarchy() {
        long watcher;
        synchronized (handleLock) {
            watcher = handle;
            if (watcher != 0)
                walks++;
        }
        try {
            addSubHierarchyWatchers(watcher);
        } finally {
            if (watcher != 0) {
                synchronized (handleLock) {
                    if (--walks == 0)
                        handleLock.notifyAll();
                }
            }
        }
    }

    /** Ends a walk running on another thread, and every later one of this watcher. */
    public void stopWatchingSubHierarchy() {
        synchronized (handleLock) {
            stopAddingSubHierarchyWatchers(handle);
        }
    }

    public void stopWatcher() {
        synchronized (handleLock) {
            stop(handle);
        }
    }

    /**
     * Ends a walk in progress and waits for it, then removes every watch; no callback follows once
     * this returns. A second dispose while the first is under way waits for it. Refused in a
     * callback (IllegalStateException), where it changes nothing.
     */
    public void dispose() {
        // Before anything changes: the watcher must stay whole, walks included, and another
        // thread's dispose must not take this one's refusal for its own.
        if (isInCallback())
            throw new IllegalStateException("A file notification callback cannot dispose a watcher");
        long watcher;
        synchronized (handleLock) {
            watcher = handle;
            if (watcher == 0) {
                awaitWhile(() -> destroying);
                return;
            }
            handle = 0;
            destroying = true;
            if (walks > 0)
                stopAddingSubHierarchyWatchers(watcher);
            awaitWhile(() -> walks > 0);  // a walk stopped ends after the entry it is handling
        }
        // Without the lock: destroy waits for the callback being delivered, which may call in here.
        try {
            destroy(watcher);
        } finally {
            synchronized (handleLock) {
                destroying = false;
                handleLock.notifyAll();
            }
        }
    }

    // Callbacks run on the reader thread, inside readNotifications; no other Java code runs there.
    // The reader holds what dispose waits for, so a callback's dispose would wait for itself.
    private static boolean isInCallback() {
        return StackWalker.getInstance().walk(frames -> frames.anyMatch(frame -> frame.isNativeMethod()
                && frame.getMethodName().equals("readNotifications")
                && frame.getClassName().equals(LinuxFileNotificationSystem.class.getName())));
    }

    // With handleLock held.
    private void awaitWhile(BooleanSupplier condition) {
        boolean interrupted = false;
        while (condition.getAsBoolean()) {
            try {
                handleLock.wait();
            } catch (InterruptedException e) {
                interrupted = true;
            }
        }
        if (interrupted)
            Thread.currentThread().interrupt();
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
