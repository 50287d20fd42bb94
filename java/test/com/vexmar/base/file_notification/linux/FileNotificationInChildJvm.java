package com.vexmar.base.file_notification.linux;

import java.nio.file.Files;
import java.nio.file.Path;

/**
 * The cases that end or need a JVM of their own:
 *   init              initialises and prints "initialised", or what was raised
 *   read-before-init  reads without init and prints what was raised
 *   reader-blocks     starts the reader, sees it deliver one change in the folder args[1], prints
 *                     "reading" and lets main end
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
            default:
                throw new IllegalArgumentException(args[0]);
        }
    }
}
