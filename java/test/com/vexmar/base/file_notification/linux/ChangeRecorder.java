package com.vexmar.base.file_notification.linux;

import static org.junit.jupiter.api.Assertions.fail;

import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

/**
 * A watcher that keeps every change it is told of as "created a/b", "deleted a", "modified f",
 * with the one reader thread of the tests' JVM behind it.
 */
class ChangeRecorder extends LinuxFileSystemWatcher {
    private static boolean readerStarted;

    private final List<String> changes = new ArrayList<>();

    ChangeRecorder(String path, int flags, boolean recursive) {
        super(startReader(path), flags, recursive);
    }

    /** Initialises the library and starts the reader once per JVM; returns the path unchanged. */
    static synchronized String startReader(String path) {
        if (!readerStarted) {
            try {
                LinuxFileNotificationSystem.init();
            } catch (IOException e) {
                throw new IllegalStateException(e);
            }
            Thread reader = new Thread(() -> {
                try {
                    LinuxFileNotificationSystem.readNotifications();
                } catch (IOException e) {
                    e.printStackTrace();
                }
            }, "file notifications");
            reader.setDaemon(true);
            reader.start();
            readerStarted = true;
        }
        return path;
    }

    @Override
    protected void fileCreated(String relativePath) {
        record("created " + relativePath);
    }

    @Override
    protected void fileModified(String relativePath) {
        record("modified " + relativePath);
    }

    @Override
    protected void fileDeleted(String relativePath) {
        record("deleted " + relativePath);
    }

    synchronized void record(String change) {
        changes.add(change);
        notifyAll();
    }

    synchronized List<String> changes() {
        return new ArrayList<>(changes);
    }

    synchronized long countOf(String change) {
        return changes.stream().filter(change::equals).count();
    }

    /** Waits until the change has been reported (at most ten seconds). */
    synchronized void await(String change) throws InterruptedException {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(10);
        while (!changes.contains(change)) {
            long left = deadline - System.nanoTime();
            if (left <= 0)
                fail("not reported: " + change + "; reported: " + changes);
            TimeUnit.NANOSECONDS.timedWait(this, left);
        }
    }
}
