package com.vexmar.base.file_notification.linux;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * Folders that leave the watched tree: one that stays away gives up its watches however busy the
 * tree is.
 */
class FolderMovesTest {
    @TempDir
    Path folder;

    Path root;
    Path outside;
    final List<LinuxFileSystemWatcher> watchers = new ArrayList<>();
    long watchesBefore;

    @BeforeEach
    void makeFolders() throws IOException {
        ChangeRecorder.startReader("");
        watchesBefore = KernelWatches.count();
        root = Files.createDirectory(folder.resolve("root"));
        outside = Files.createDirectory(folder.resolve("outside"));
    }

    @AfterEach
    void disposeWatchers() throws Exception {
        for (LinuxFileSystemWatcher watcher : watchers)
            watcher.dispose();
        assertEquals(watchesBefore, KernelWatches.count());
    }

    ChangeRecorder watchRoot() {
        ChangeRecorder watcher = new ChangeRecorder(root.toString(), LinuxFileSystemWatcherTest.EVERY_CHANGE, true);
        watchers.add(watcher);
        watcher.watchSubHierarchy();
        return watcher;
    }

    @Test
    void foldersMovedOutGiveUpTheirWatchesWhileTheTreeStaysBusy() throws Exception {
        for (int i = 0; i < 10; i++) {
            Files.createDirectories(root.resolve("away" + i + "/a/b"));
            Files.createDirectories(root.resolve("away" + i + "/c"));
        }
        Path busy = Files.createFile(root.resolve("busy"));
        ChangeRecorder watcher = watchRoot();
        assertEquals(watchesBefore + 41, KernelWatches.count());
        // Written far more often than a moved folder waits for its arrival.
        AtomicBoolean stop = new AtomicBoolean();
        Thread writer = new Thread(() -> {
            try {
                while (!stop.get()) {
                    Files.writeString(busy, "take");
                    Thread.sleep(5);
                }
            } catch (IOException | InterruptedException e) {
                throw new IllegalStateException(e);
            }
        }, "writer");
        writer.start();
        try {
            watcher.await("modified busy");
            for (int i = 0; i < 10; i++)
                Files.move(root.resolve("away" + i), outside.resolve("away" + i));
            KernelWatches.await(watchesBefore + 1);
            assertTrue(writer.isAlive(), "the tree stayed busy");
        } finally {
            stop.set(true);
            writer.join(TimeUnit.SECONDS.toMillis(10));
        }
    }
}
