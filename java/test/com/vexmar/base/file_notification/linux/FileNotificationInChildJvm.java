package com.vexmar.base.file_notification.linux;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;

/**
 * The cases that end or need a JVM of their own:
 *   init              initialises and prints "initialised", or what was raised
 *   init-race         args[1] threads initialise at once; prints "inotify instances: N"
 *   read-before-init  reads without init and prints what was raised
 *   readers           args[1] threads read notifications while 8 files in the folder args[2] are
 *                     each made and deleted 1,000 times; prints the changes reported out of order,
 *                     the files whose last report says they exist, and how many threads reported
 *   reader-blocks     starts the reader, sees it deliver one change in the folder args[1], prints
 *                     "reading" and lets main end
 *   callback-watchers a callback creates a watcher, disposes its own and another one and reads
 *                     notifications; prints what each call did, then "reader goes on" once a
 *                     later change is delivered (or "the callback did not return" after ten
 *                     seconds)
 */
public final class FileNotificationInChildJvm {
    private FileNotificationInChildJvm() {}

    public static void main(String[] args) throws Exception {
        switch (args[0]) {
            case "init":
                try {
                    LinuxFileNotificationSystem.init();
                    System.out.println("initialised");
                } catch (Throwable t) {
                    System.out.println("raised " + t);
                }
                break;
            case "init-race":
                initAtOnce(Integer.parseInt(args[1]));
                break;
            case "read-before-init":
                try {
                    LinuxFileNotificationSystem.readNotifications();
                } catch (Throwable t) {
                    System.out.println("raised " + t);
                }
                break;
            case "readers":
                ReadersOfOneFolder.run(Integer.parseInt(args[1]), Path.of(args[2]));
                break;
            case "reader-blocks":
                Path folder = Path.of(args[1]);
                ChangeRecorder watcher = new ChangeRecorder(folder.toString(), LinuxFileSystemWatcher.CREATED, false);
                Files.createFile(folder.resolve("seen"));
                watcher.await("created seen");
                System.out.println("reading");
                System.out.flush();
                break;
            case "callback-watchers":
                WatchersInACallback.run(Path.of(args[1]));
                break;
            default:
                throw new IllegalArgumentException(args[0]);
        }
    }

    static void initAtOnce(int threads) throws Exception {
        AtomicBoolean go = new AtomicBoolean();
        List<Thread> initialisers = new ArrayList<>();
        for (int i = 0; i < threads; i++) {
            Thread initialiser = new Thread(() -> {
                while (!go.get())
                    Thread.onSpinWait();
                try {
                    LinuxFileNotificationSystem.init();
                } catch (IOException e) {
                    System.out.println("raised " + e);
                }
            });
            initialiser.start();
            initialisers.add(initialiser);
        }
        go.set(true);
        for (Thread initialiser : initialisers)
            initialiser.join();
        System.out.println("inotify instances: " + KernelWatches.instances().size());
    }

    // Each file is made and deleted in turn: a report of either that follows one of its own kind
    // came out of order.
    static final class ReadersOfOneFolder extends ChangeRecorder {
        static final int FILES = 8;
        static final int ROUNDS = 1000;
        // The queue is let drain this often, far below the kernel's 16384 events.
        static final int ROUNDS_PER_DRAIN = 100;

        private final boolean[] exists = new boolean[FILES];
        private final Set<Thread> callbackThreads = new HashSet<>();
        private int outOfOrder;

        private ReadersOfOneFolder(Path folder) {
            super(folder.toString(), LinuxFileSystemWatcher.CREATED | LinuxFileSystemWatcher.DELETED, false);
        }

        @Override
        protected void fileCreated(String relativePath) {
            changed(relativePath, true);
        }

        @Override
        protected void fileDeleted(String relativePath) {
            changed(relativePath, false);
        }

        private synchronized void changed(String relativePath, boolean created) {
            callbackThreads.add(Thread.currentThread());
            if (!relativePath.startsWith("f")) {
                record((created ? "created " : "deleted ") + relativePath);
                return;
            }
            int file = Integer.parseInt(relativePath.substring(1));
            if (exists[file] == created)
                outOfOrder++;
            exists[file] = created;
        }

        static void run(int readers, Path folder) throws Exception {
            ChangeRecorder.startReader("");
            List<Thread> readerThreads = new ArrayList<>();
            for (int i = 1; i < readers; i++) {
                Thread reader = new Thread(() -> {
                    try {
                        LinuxFileNotificationSystem.readNotifications();
                    } catch (IOException e) {
                        System.out.println("raised " + e);
                    }
                }, "reader " + i);
                reader.setDaemon(true);
                reader.start();
                readerThreads.add(reader);
            }
            for (Thread reader : readerThreads) {
                if (!Calls.awaitInNative(reader, "readNotifications"))
                    System.out.println(reader.getName() + " did not start reading");
            }
            ReadersOfOneFolder watcher = new ReadersOfOneFolder(folder);
            for (int round = 0; round < ROUNDS; round++) {
                for (int file = 0; file < FILES; file++)
                    Files.createFile(folder.resolve("f" + file));
                for (int file = 0; file < FILES; file++)
                    Files.delete(folder.resolve("f" + file));
                if ((round + 1) % ROUNDS_PER_DRAIN == 0) {
                    Files.createFile(folder.resolve("drained" + round));
                    watcher.await("created drained" + round);
                }
            }
            watcher.dispose();
            synchronized (watcher) {
                int leftExisting = 0;
                for (boolean stillThere : watcher.exists)
                    leftExisting += stillThere ? 1 : 0;
                System.out.println("out of order: " + watcher.outOfOrder + ", left existing: " + leftExisting
                        + ", callback threads: " + watcher.callbackThreads.size());
            }
        }
    }

    // Apart from main, whose class must load without the watcher class in the case that leaves it out.
    static final class WatchersInACallback {
        private WatchersInACallback() {}

        static void run(Path folder) throws Exception {
            List<String> outcomes = Collections.synchronizedList(new ArrayList<>());
            CountDownLatch returned = new CountDownLatch(1);
            ChangeRecorder other = new ChangeRecorder(folder.toString(), LinuxFileSystemWatcher.CREATED, false);
            ChangeRecorder watcher = new ChangeRecorder(folder.toString(), LinuxFileSystemWatcher.CREATED, false) {
                @Override
                protected void fileCreated(String relativePath) {
                    super.fileCreated(relativePath);
                    if (!relativePath.equals("trigger"))
                        return;
                    outcomes.add("create " + Calls.outcomeOf(
                            () -> new LinuxFileSystemWatcher(folder.toString(), LinuxFileSystemWatcher.CREATED, false)));
                    outcomes.add("dispose itself " + Calls.outcomeOf(this::dispose));
                    outcomes.add("dispose another " + Calls.outcomeOf(other::dispose));
                    outcomes.add("read " + Calls.outcomeOf(LinuxFileNotificationSystem::readNotifications));
                    returned.countDown();
                }
            };
            Files.createFile(folder.resolve("trigger"));
            if (!returned.await(10, TimeUnit.SECONDS)) {
                System.out.println("the callback did not return");
                return;
            }
            outcomes.forEach(System.out::println);
            Files.createFile(folder.resolve("after"));
            watcher.await("created after");
            other.await("created after");
            watcher.dispose();
            other.dispose();
            System.out.println("reader goes on");
        }
    }
}
