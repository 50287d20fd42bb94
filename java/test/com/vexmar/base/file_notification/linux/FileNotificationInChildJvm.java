package com.vexmar.base.file_notification.linux;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;

/**
 * The cases that end or need a JVM of their own:
 *   init              initialises and prints "initialised", or what was raised
 *   init-race         args[1] threads initialise at once; prints "inotify instances: N"
 *   read-before-init  reads without init and prints what was raised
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
