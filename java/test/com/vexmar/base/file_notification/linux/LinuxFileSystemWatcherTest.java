package com.vexmar.base.file_notification.linux;

import static com.vexmar.base.file_notification.linux.LinuxFileSystemWatcher.CLOSED_AFTER_WRITING;
import static com.vexmar.base.file_notification.linux.LinuxFileSystemWatcher.CREATED;
import static com.vexmar.base.file_notification.linux.LinuxFileSystemWatcher.DELETED;
import static com.vexmar.base.file_notification.linux.LinuxFileSystemWatcher.MODIFIED;
import static com.vexmar.base.file_notification.linux.LinuxFileSystemWatcher.MOVED;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vexmar.test.ExternalTools;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Random;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

class LinuxFileSystemWatcherTest {
    static final int EVERY_CHANGE = CREATED | DELETED | MODIFIED | MOVED | CLOSED_AFTER_WRITING;

    @TempDir
    Path folder;

    final List<LinuxFileSystemWatcher> watchers = new ArrayList<>();
    long watchesBefore;
    int markers;

    @BeforeEach
    void countWatches() throws IOException {
        ChangeRecorder.startReader("");
        watchesBefore = KernelWatches.count();
    }

    @AfterEach
    void disposeWatchers() throws Exception {
        for (LinuxFileSystemWatcher watcher : watchers)
            watcher.dispose();
        assertEquals(watchesBefore, KernelWatches.count());
    }

    ChangeRecorder watch(Path root, int flags, boolean recursive) {
        ChangeRecorder watcher = new ChangeRecorder(root.toString(), flags, recursive);
        watchers.add(watcher);
        watcher.watchSubHierarchy();
        return watcher;
    }

    // A file made in the watcher's root and waited for: every change before it has been delivered.
    void awaitPending(ChangeRecorder watcher, Path root) throws Exception {
        String marker = "marker" + ++markers;
        Files.createFile(root.resolve(marker));
        watcher.await("created " + marker);
    }

    @Test
    void reportsNestedCreationsAndWatchesNewFolders() throws Exception {
        ChangeRecorder watcher = watch(folder, CREATED, true);
        Files.createDirectory(folder.resolve("a"));
        watcher.await("created a");
        KernelWatches.await(watchesBefore + 2);
        Files.createDirectory(folder.resolve("a/b"));
        watcher.await("created a/b");
        KernelWatches.await(watchesBefore + 3);
        Files.createFile(folder.resolve("a/b/f"));
        watcher.await("created a/b/f");
    }

    @Test
    void aTreeThatIsNotRecursiveReportsItsFolderOnly() throws Exception {
        ChangeRecorder watcher = watch(folder, CREATED, false);
        Files.createFile(folder.resolve("f"));
        Files.createDirectory(folder.resolve("sub"));
        watcher.await("created sub");
        Files.createFile(folder.resolve("sub/inner"));
        awaitPending(watcher, folder);
        assertEquals(List.of("created f", "created sub", "created marker1"), watcher.changes());
        assertEquals(watchesBefore + 1, KernelWatches.count());
    }

    // The tree follows its folders whatever its owner hears of: here only creations.
    @Test
    void aTreeThatHearsOnlyOfCreationsFollowsDeletedAndMovedFolders() throws Exception {
        Path root = Files.createDirectory(folder.resolve("root"));
        Files.createDirectory(root.resolve("a"));
        Files.createDirectory(root.resolve("y"));
        ChangeRecorder watcher = watch(root, CREATED, true);
        Files.delete(root.resolve("a"));
        Files.createDirectory(root.resolve("a"));
        watcher.await("created a");
        KernelWatches.await(watchesBefore + 3);
        Files.createFile(root.resolve("a/f"));
        watcher.await("created a/f");

        Files.move(root.resolve("y"), folder.resolve("y"));
        KernelWatches.await(watchesBefore + 2);
        Files.createFile(folder.resolve("y/elsewhere"));
        awaitPending(watcher, root);
        assertEquals(List.of("created a", "created a/f", "created marker1"), watcher.changes());
    }

    // The reader is held in a callback while more changes come than the kernel queues (16384 by
    // default); the folders made meanwhile are watched once it goes on.
    @Test
    void foldersMadeWhileTheQueueOverflowedAreWatchedAfterwards() throws Exception {
        Files.createDirectory(folder.resolve("kept"));
        CountDownLatch held = new CountDownLatch(1);
        CountDownLatch release = new CountDownLatch(1);
        ChangeRecorder watcher = new ChangeRecorder(folder.toString(), CREATED, true) {
            @Override
            protected void fileCreated(String relativePath) {
                super.fileCreated(relativePath);
                if (!relativePath.equals("hold"))
                    return;
                held.countDown();
                try {
                    release.await(30, TimeUnit.SECONDS);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
            }
        };
        watchers.add(watcher);
        watcher.watchSubHierarchy();
        Files.createFile(folder.resolve("hold"));
        assertTrue(held.await(10, TimeUnit.SECONDS));
        try {
            for (int i = 0; i < 17000; i++)
                Files.createFile(folder.resolve("kept/" + i));
            Files.createDirectories(folder.resolve("late/inner"));
        } finally {
            release.countDown();
        }
        KernelWatches.await(watchesBefore + 4);
        Files.createFile(folder.resolve("late/inner/f"));
        watcher.await("created late/inner/f");
    }

    @Test
    void aRenameIsADeletionThenACreation() throws Exception {
        Files.createFile(folder.resolve("old"));
        ChangeRecorder watcher = watch(folder, MOVED, false);
        Files.move(folder.resolve("old"), folder.resolve("new"));
        watcher.await("created new");
        assertEquals(List.of("deleted old", "created new"), watcher.changes());
    }

    @Test
    void closingAfterWritingIsOneModification() throws Exception {
        ChangeRecorder watcher = watch(folder, CREATED | CLOSED_AFTER_WRITING, false);
        try (OutputStream out = Files.newOutputStream(folder.resolve("take.wav"))) {
            out.write(1);
            out.flush();
            out.write(2);
        }
        watcher.await("modified take.wav");
        awaitPending(watcher, folder);
        assertEquals(1, watcher.countOf("modified take.wav"));
    }

    @Test
    void overlappingTreesEachReportAndOutliveEachOther() throws Exception {
        Files.createDirectories(folder.resolve("s/t"));
        ChangeRecorder outer = watch(folder, EVERY_CHANGE, true);
        ChangeRecorder inner = watch(folder.resolve("s"), EVERY_CHANGE, true);
        assertEquals(watchesBefore + 3, KernelWatches.count());
        Files.createFile(folder.resolve("s/t/f"));
        outer.await("created s/t/f");
        inner.await("created t/f");

        outer.dispose();
        assertEquals(watchesBefore + 2, KernelWatches.count());
        Files.createFile(folder.resolve("s/t/g"));
        inner.await("created t/g");
    }

    @Test
    void aNameOutsideTheBasicPlaneArrivesIntact() throws Exception {
        ChangeRecorder watcher = watch(folder, CREATED, false);
        String name = "\uD83C\uDFB5 take \u2603 \uD83D\uDE00.wav";
        Files.createFile(folder.resolve(name));
        watcher.await("created " + name);
    }

    @Test
    void aNameThatIsNoUtf8ArrivesWithReplacementCharacters() throws Exception {
        ChangeRecorder watcher = watch(folder, CREATED, false);
        // Java cannot name such a file itself: the shell makes it from the bytes.
        ExternalTools.runOk("sh", "-c", "touch \"$0/$(printf 'take\\377\\300.wav')\"", folder.toString());
        watcher.await("created take\uFFFD\uFFFD.wav");
    }

    @Test
    void aCallbackThatThrowsDoesNotStopTheNextOne() throws Exception {
        ChangeRecorder watcher = new ChangeRecorder(folder.toString(), CREATED, false) {
            @Override
            protected void fileCreated(String relativePath) {
                super.fileCreated(relativePath);
                if (relativePath.equals("boom"))
                    throw new IllegalStateException("thrown by a test callback");
            }
        };
        watchers.add(watcher);
        Files.createFile(folder.resolve("boom"));
        watcher.await("created boom");
        Files.createFile(folder.resolve("after"));
        watcher.await("created after");
    }

    // The recorder's callbacks lock the watcher, as any subclass may; disposing on another thread
    // must not hold that lock while it waits for the callback being delivered.
    @Test
    void disposingWaitsForACallbackThatLocksItsWatcher() throws Exception {
        ChangeRecorder[] disposed = new ChangeRecorder[1];
        Thread disposer = new Thread(() -> disposed[0].dispose(), "disposer");
        disposer.setDaemon(true);
        CountDownLatch inCallback = new CountDownLatch(1);
        ChangeRecorder watcher = new ChangeRecorder(folder.toString(), CREATED, false) {
            @Override
            protected void fileCreated(String relativePath) {
                inCallback.countDown();
                Calls.awaitInNative(disposer, "destroy");
                super.fileCreated(relativePath);
            }
        };
        disposed[0] = watcher;
        Files.createFile(folder.resolve("f"));
        assertTrue(inCallback.await(10, TimeUnit.SECONDS));
        disposer.start();
        disposer.join(TimeUnit.SECONDS.toMillis(10));
        assertFalse(disposer.isAlive(), "dispose and the callback wait for each other");
        assertEquals(List.of("created f"), watcher.changes());
    }

    // Under AddressSanitizer a walk that went on in a freed watcher is a crash; in any build it
    // would leave watches behind.
    @Test
    void disposingDuringAWalkEndsTheWalkFirstAndLaterCallsFail() throws Exception {
        for (int top = 0; top < 36; top++) {
            for (int sub = 0; sub < 129; sub++)
                Files.createDirectories(folder.resolve("t" + top + "/s" + sub));
        }
        Random random = new Random(30);
        int caughtWalking = 0;
        for (int round = 0; round < 20; round++) {
            ChangeRecorder watcher = new ChangeRecorder(folder.toString(), CREATED, true);
            watchers.add(watcher);
            Throwable[] raised = new Throwable[1];
            Thread walker = new Thread(() -> {
                try {
                    watcher.watchSubHierarchy();
                } catch (Throwable t) {
                    raised[0] = t;
                }
            }, "walker");
            walker.setDaemon(true);
            walker.start();
            Thread.sleep(2 + random.nextInt(20));  // somewhere in the walk of 4,680 folders
            if (walker.isAlive())
                caughtWalking++;
            watcher.dispose();
            assertEquals(watchesBefore, KernelWatches.count(), "round " + round);
            walker.join(TimeUnit.SECONDS.toMillis(10));
            assertFalse(walker.isAlive(), "round " + round + ": the walk goes on after dispose");
            // A walker that got to its call only after dispose fails as on any disposed watcher.
            if (raised[0] != null)
                assertEquals("java.lang.IllegalArgumentException: Watcher handle is 0", raised[0].toString(),
                        "round " + round);
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class, watcher::watchSubHierarchy);
            assertEquals("Watcher handle is 0", e.getMessage());
            assertThrows(IllegalArgumentException.class, watcher::stopWatchingSubHierarchy);
        }
        System.out.println("the walker was still running when dispose came in " + caughtWalking + " of 20 rounds");
    }

    static final String REFUSED_DISPOSE =
            "raised java.lang.IllegalStateException: A file notification callback cannot dispose a watcher";

    // Refused, it must leave the walk going on another thread as it was: every folder watched. The
    // tree is small enough to make and delete quickly; a round whose walk did not outlast the
    // refusal is walked again.
    @Test
    void aDisposeRefusedInACallbackLeavesAWalkOnAnotherThreadWhole() throws Exception {
        for (int leaf = 0; leaf < 8 * 8 * 8; leaf++)
            Files.createDirectories(folder.resolve(String.format("d%d/d%d/d%d", leaf >> 6, leaf >> 3 & 7, leaf & 7)));
        int overlapped = 0;
        int round = 0;
        for (; round < 20 && overlapped == 0; round++) {
            AtomicBoolean walking = new AtomicBoolean(true);
            AtomicBoolean walkingAfterRefusal = new AtomicBoolean();
            List<String> outcomes = Collections.synchronizedList(new ArrayList<>());
            CountDownLatch refused = new CountDownLatch(1);
            ChangeRecorder watcher = new ChangeRecorder(folder.toString(), CREATED, true) {
                @Override
                protected void fileCreated(String relativePath) {
                    super.fileCreated(relativePath);
                    if (!relativePath.startsWith("trigger"))
                        return;
                    outcomes.add(Calls.outcomeOf(this::dispose));
                    walkingAfterRefusal.set(walking.get());
                    refused.countDown();
                }
            };
            watchers.add(watcher);
            Thread walker = new Thread(() -> {
                watcher.watchSubHierarchy();
                walking.set(false);
            }, "walker");
            walker.setDaemon(true);
            walker.start();
            // Under way: the callback comes while most of the walk is still ahead.
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(10);
            while (KernelWatches.count() < watchesBefore + 20 && walker.isAlive() && System.nanoTime() < deadline)
                Thread.onSpinWait();
            Files.createFile(folder.resolve("trigger" + round));
            assertTrue(refused.await(10, TimeUnit.SECONDS), "round " + round + ": the callback did not return");
            walker.join(TimeUnit.SECONDS.toMillis(30));
            assertFalse(walker.isAlive(), "round " + round + ": the walk did not end");
            assertEquals(List.of(REFUSED_DISPOSE), outcomes, "round " + round);
            assertEquals(watchesBefore + 1 + 8 + 64 + 512, KernelWatches.count(), "round " + round);
            Files.createFile(folder.resolve("d7/d6/d5/deep" + round));
            watcher.await("created d7/d6/d5/deep" + round);
            if (walkingAfterRefusal.get())
                overlapped++;
            watcher.dispose();
            watchers.remove(watcher);
        }
        assertEquals(1, overlapped, "no walk outlasted the refusal, in 20 rounds");
        System.out.println("the walk outlasted the refusal in round " + round + " of 20");
    }

    // The callback tries again and again while the main thread disposes for real. A real dispose
    // that returned while the watcher stayed would leave its kernel watch, and its callbacks would
    // go on.
    @Test
    void aDisposeOnAnotherThreadIsNeverLostToOnesRefusedInACallback() throws Exception {
        ChangeRecorder witness = watch(folder, CREATED, false);
        Path watched = Files.createDirectory(folder.resolve("watched"));  // after the witness's walk
        for (int round = 0; round < 100; round++) {
            AtomicBoolean disposed = new AtomicBoolean();
            List<String> afterDispose = Collections.synchronizedList(new ArrayList<>());
            Set<String> outcomes = ConcurrentHashMap.newKeySet();
            CountDownLatch trying = new CountDownLatch(1);
            ChangeRecorder watcher = new ChangeRecorder(watched.toString(), CREATED, false) {
                @Override
                protected void fileCreated(String relativePath) {
                    if (disposed.get())
                        afterDispose.add(relativePath);
                    if (!relativePath.startsWith("trigger"))
                        return;
                    trying.countDown();
                    for (int attempt = 0; attempt < 100; attempt++)
                        outcomes.add(Calls.outcomeOf(this::dispose));
                }
            };
            watchers.add(watcher);
            Files.createFile(watched.resolve("trigger" + round));
            assertTrue(trying.await(10, TimeUnit.SECONDS), "round " + round);
            watcher.dispose();
            disposed.set(true);
            assertEquals(watchesBefore + 1, KernelWatches.count(), "round " + round + ": the watch stayed");
            Files.createFile(watched.resolve("after" + round));
            awaitPending(witness, folder);
            assertEquals(List.of(), afterDispose, "round " + round + ": reported after dispose returned");
            assertEquals(Set.of(REFUSED_DISPOSE), outcomes, "round " + round + ": what the callback's dispose did");
            watchers.remove(watcher);
        }
    }

    @Test
    void disposingLeavesNoWatch() throws Exception {
        for (String sub : new String[] {"a/b/c", "a/d", "e"})
            Files.createDirectories(folder.resolve(sub));
        ChangeRecorder watcher = watch(folder, EVERY_CHANGE, true);
        assertEquals(watchesBefore + 6, KernelWatches.count());
        watcher.dispose();
        assertEquals(watchesBefore, KernelWatches.count());
        Files.createFile(folder.resolve("f"));
        ChangeRecorder witness = watch(folder, CREATED, false);
        awaitPending(witness, folder);
        assertFalse(watcher.changes().contains("created f"));
    }

    @Test
    void stopChangesNothing() throws Exception {
        ChangeRecorder watcher = watch(folder, CREATED, false);
        watcher.stopWatcher();
        Files.createFile(folder.resolve("f"));
        watcher.await("created f");
    }

    @Test
    void aStoppedWalkWatchesOnlyTheRoot() throws Exception {
        Files.createDirectories(folder.resolve("a/b"));
        ChangeRecorder watcher = new ChangeRecorder(folder.toString(), CREATED, true);
        watchers.add(watcher);
        watcher.stopWatchingSubHierarchy();
        watcher.watchSubHierarchy();
        assertEquals(watchesBefore + 1, KernelWatches.count());
    }

    @Test
    void aRootThatCannotBeWatchedGivesAWatcherThatReportsNothing() throws Exception {
        ChangeRecorder missing = watch(folder.resolve("missing"), CREATED, true);
        ChangeRecorder noFlags = watch(folder, 0, true);
        assertEquals(watchesBefore, KernelWatches.count());
        missing.stopWatcher();
        noFlags.dispose();
    }

    @Test
    void refusesPathsItCannotWatchAsGiven() {
        assertThrows(NullPointerException.class, () -> new ChangeRecorder(null, CREATED, false));
        // The constructor declares no checked exception: a caller can catch only an unchecked one.
        IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                () -> new ChangeRecorder(folder + "\0/x", CREATED, false));
        assertTrue(e.getMessage().contains("U+0000"), e.getMessage());
    }
}
