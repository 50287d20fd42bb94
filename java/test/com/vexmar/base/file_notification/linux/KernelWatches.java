package com.vexmar.base.file_notification.linux;

import static org.junit.jupiter.api.Assertions.fail;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;

/** The watches the kernel holds for this process's inotify instances, from /proc/self/fdinfo. */
final class KernelWatches {
    private KernelWatches() {}

    static long count() throws IOException {
        long watches = 0;
        try (Stream<Path> descriptors = Files.list(Path.of("/proc/self/fd"))) {
            for (Path descriptor : (Iterable<Path>) descriptors::iterator) {
                String target;
                try {
                    target = Files.readSymbolicLink(descriptor).toString();
                } catch (IOException gone) {
                    continue;  // the listing's own descriptor, closed by now
                }
                if (!target.equals("anon_inode:inotify"))
                    continue;
                Path info = Path.of("/proc/self/fdinfo", descriptor.getFileName().toString());
                watches += Files.readAllLines(info).stream().filter(line -> line.startsWith("inotify wd:")).count();
            }
        }
        return watches;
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
