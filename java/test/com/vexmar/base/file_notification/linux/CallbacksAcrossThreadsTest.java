package com.vexmar.base.file_notification.linux;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The callbacks that init looks up on one thread are used by the reader on another: run under
 * ThreadSanitizer, which sees no ordering that the JVM itself provides.
 */
class CallbacksAcrossThreadsTest {
    @TempDir
    Path folder;

    @Test
    void theReaderCallsBackWithWhatInitLookedUpOnAnotherThread() throws Exception {
        Thread initialiser = new Thread(() -> {
            try {
                LinuxFileNotificationSystem.init();
            } catch (IOException e) {
                throw new IllegalStateException(e);
            }
        }, "initialiser");
        initialiser.start();
        initialiser.join();
        // Inits again (which finds the table) and starts the reader from this thread.
        ChangeRecorder watcher = new ChangeRecorder(folder.toString(), LinuxFileSystemWatcher.CREATED, false);
        try {
            Files.createFile(folder.resolve("f"));
            watcher.await("created f");
        } finally {
            watcher.dispose();
        }
    }
}
