package com.vexmar.base.file_notification.linux;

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
        Thread starter = new Thread(() -> ChangeRecorder.startReader(""), "initialiser");
        starter.start();
        starter.join();
        ChangeRecorder watcher = new ChangeRecorder(folder.toString(), LinuxFileSystemWatcher.CREATED, false);
        try {
            Files.createFile(folder.resolve("f"));
            watcher.await("created f");
        } finally {
            watcher.dispose();
        }
    }
}
