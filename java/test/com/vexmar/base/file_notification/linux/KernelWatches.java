package com.vexmar.base.file_notification.linux;

import static org.junit.jupiter.api.Assertions.fail;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;

/** This process's inotify instances and the watches the kernel holds for them, from /proc/self. */
final class KernelWatches {
    private KernelWatches() {}

    static long count() throws IOException {
        long watches = 0;
        for (Path descriptor : instances())
            watches += Files.readAllLines(Path.of("/proc/self/fdinfo", descriptor.getFileName().toString())).stream()
                    .filter(line -> line.startsWith("inotify wd:")).count();
        return watches;
    }

    /** The process's open inotify instances, as their entries of /proc/self/fd. */
    static List<Path> instances() throws IOException {
        List<Path> instances = new ArrayList<>();
        try (Stream<Path> descriptors = Files.list(Path.of("/proc/self/fd"))) {
            for (Path descriptor : (Iterable<Path>) descriptors::iterator) {
                String target;
                try {
                    target = Files.readSymbolicLink(descriptor).toString();
                } catch (IOException gone) {
                    continue;  // the listing's own descriptor, closed by now
                }
                if (target.equals("anon_inode:inotify"))
                    instances.add(descriptor);
            }
        }
        return instances;
    }

    /** Waits until the count is the expected one (at most ten seconds). */
    static void await(long expected) throws IOException, InterruptedException {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(10);
        while (count() != expected) {
            if (System.nanoTime() > deadline)
                fail("kernel watches: " + count() + ", expected " + expected);
            Thread.sleep(1);
        }
    }
}
