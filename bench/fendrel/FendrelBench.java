import com.vexmar.base.file_notification.linux.LinuxFileNotificationSystem;
import com.vexmar.base.file_notification.linux.LinuxFileSystemWatcher;
import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.HashSet;
import java.util.Set;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;

/**
 * FendrelBench ROOT BURST TAG: watches the tree ROOT recursively (set-up: create and
 * addSubHierarchyWatchers), then runs the program BURST, which makes two files in each of the
 * 10,000 leaf folders, and counts the created callbacks. Prints "setup-ms watches delivered
 * distinct events-per-second files-made-per-second
 * first-setup-ms": the second set-up of the JVM, after the first was disposed, then the burst
 * on it; the first set-up is what a user waits for at start-up.
 */
public final class FendrelBench {
    static final int EXPECTED = 20000;

    static final class Counter extends LinuxFileSystemWatcher {
        final Set<String> seen = new HashSet<>(2 * EXPECTED);
        int delivered;
        long lastNanos;

        Counter(String root) {
            super(root, CREATED, true);
        }

        @Override
        protected void fileCreated(String relativePath) {
            if (!relativePath.contains("burst-"))
                return;
            synchronized (this) {
                delivered++;
                seen.add(relativePath);
                lastNanos = System.nanoTime();
                if (seen.size() == EXPECTED)
                    notifyAll();
            }
        }
    }

    static long kernelWatches() throws IOException {
        long watches = 0;
        try (Stream<Path> descriptors = Files.list(Path.of("/proc/self/fd"))) {
            for (Path d : (Iterable<Path>) descriptors::iterator) {
                try {
                    if (!Files.readSymbolicLink(d).toString().equals("anon_inode:inotify"))
                        continue;
                    watches += Files.readAllLines(Path.of("/proc/self/fdinfo", d.getFileName().toString())).stream()
                            .filter(l -> l.startsWith("inotify wd:")).count();
                } catch (IOException gone) {
                    // the listing's own descriptor
                }
            }
        }
        return watches;
    }

    public static void main(String[] args) throws Exception {
        LinuxFileNotificationSystem.init();
        Thread reader = new Thread(() -> {
            try {
                LinuxFileNotificationSystem.readNotifications();
            } catch (IOException e) {
                e.printStackTrace();
            }
        });
        reader.setDaemon(true);
        reader.start();

        // One set-up first, so that the measured one meets a JVM past its start-up (class loading,
        // the first compilations) as the peers' set-up meets a started process.
        long coldStart = System.nanoTime();
        Counter warmUp = new Counter(args[0]);
        warmUp.watchSubHierarchy();
        long coldSetup = System.nanoTime() - coldStart;
        warmUp.dispose();

        long start = System.nanoTime();
        Counter counter = new Counter(args[0]);
        counter.watchSubHierarchy();
        long setup = System.nanoTime() - start;
        long watches = kernelWatches();

        Process burst = new ProcessBuilder(args[1], args[0], args[2]).redirectErrorStream(true).start();
        String times;
        try (BufferedReader out = new BufferedReader(new InputStreamReader(burst.getInputStream()))) {
            times = out.readLine();
        }
        burst.waitFor();
        long burstStart = Long.parseLong(times.split(" ")[0]);
        long burstEnd = Long.parseLong(times.split(" ")[1]);
        synchronized (counter) {
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(30);
            while (counter.seen.size() < EXPECTED && System.nanoTime() < deadline)
                counter.wait(100);
            double seconds = (counter.lastNanos - burstStart) / 1e9;
            System.out.printf("%.2f %d %d %d %.0f %.0f %.2f%n", setup / 1e6, watches, counter.delivered,
                    counter.seen.size(), counter.seen.size() / seconds, EXPECTED / ((burstEnd - burstStart) / 1e9),
                    coldSetup / 1e6);
        }
    }
}
