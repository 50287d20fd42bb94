package com.vexmar.base.file_notification.linux;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collection;
import java.util.Comparator;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.concurrent.Callable;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.function.Function;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Folders that leave the watched tree and come back, or stay away, while the reader keeps up
 * with them or falls behind: every folder in the tree ends up watched, and one that stays away
 * gives up its watches however busy the tree is.
 */
class FolderMovesTest {
    @TempDir
    Path folder;

    Path root;
    Path outside;
    final List<LinuxFileSystemWatcher> watchers = new ArrayList<>();
    long watchesBefore;
    int markers;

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

    // A file made in the root and waited for: every change before it has been delivered.
    void awaitPending(ChangeRecorder watcher) throws Exception {
        String marker = "marker" + ++markers;
        Files.createFile(root.resolve(marker));
        watcher.await("created " + marker);
    }

    // What is made while the folder x (with x/sub) is away, the folder whose new file must be
    // reported once x is back, and the folders of the tree then.
    enum WhileAway {
        FOLDER_IN_ITS_SUB_FOLDER("x/sub/new", 3),
        FOLDER_IN_ITSELF("x/new", 3),
        NESTED_FOLDERS("x/sub/new/deeper", 4),
        TREE_FOLDER_MOVED_INTO_A_NEW_ONE("x/sub/new/y", 4);

        final String folder;
        final int folders;

        WhileAway(String folder, int folders) {
            this.folder = folder;
            this.folders = folders;
        }
    }

    static Stream<Arguments> comebacks() {
        return Stream.of(WhileAway.values())
                .flatMap(change -> Stream.of(Arguments.of(change, true), Arguments.of(change, false)));
    }

    @ParameterizedTest(name = "{0}, each step delivered before the next: {1}")
    @MethodSource("comebacks")
    void aFolderThatComesBackWatchesWhatWasMadeInItWhileAway(WhileAway change, boolean stepByStep) throws Exception {
        Files.createDirectories(root.resolve("x/sub"));
        boolean moveIn = change == WhileAway.TREE_FOLDER_MOVED_INTO_A_NEW_ONE;
        if (moveIn)
            Files.createDirectory(root.resolve("y"));
        ChangeRecorder watcher = watchRoot();

        Files.move(root.resolve("x"), outside.resolve("x"));
        if (stepByStep)
            awaitPending(watcher);
        if (moveIn) {
            Files.createDirectory(outside.resolve("x/sub/new"));
            if (stepByStep)
                awaitPending(watcher);
            Files.move(root.resolve("y"), outside.resolve(change.folder));
        } else {
            Files.createDirectories(outside.resolve(change.folder));
        }
        if (stepByStep)
            awaitPending(watcher);
        Files.move(outside.resolve("x"), root.resolve("x"));
        if (stepByStep)
            awaitPending(watcher);

        // A file made before its folder is watched is reported by no one.
        KernelWatches.await(watchesBefore + 1 + change.folders);
        Files.createFile(root.resolve(change.folder).resolve("f"));
        watcher.await("created " + change.folder + "/f");
    }

    // A reader that waited for quiet before letting moved folders go dropped them only once the
    // writes had paused for its wait of 100 ms: a round counts only when no pause between two
    // writes, up to the moment the watches were seen gone, came near that. A writer held up by a
    // loaded machine spoils the round, not the verdict; a two-core machine running the suite under
    // AddressSanitizer may spoil several in a row, so there are rounds to spare.
    static final long BUSY_PAUSE_NANOS = TimeUnit.MILLISECONDS.toNanos(40);
    static final int BUSY_ROUNDS = 20;

    @Test
    void foldersMovedOutGiveUpTheirWatchesWhileTheTreeStaysBusy() throws Exception {
        ChangeRecorder watcher = watchRoot();
        long longestPause = 0;
        for (int round = 0; round < BUSY_ROUNDS; round++) {
            for (int i = 0; i < 10; i++) {
                Files.createDirectories(root.resolve("away" + i + "/a/b"));
                Files.createDirectories(root.resolve("away" + i + "/c"));
            }
            Path busy = Files.createFile(root.resolve("busy" + round));
            KernelWatches.await(watchesBefore + 41);
            ConcurrentLinkedQueue<Long> writes = new ConcurrentLinkedQueue<>();
            AtomicBoolean stop = new AtomicBoolean();
            Thread writer = new Thread(() -> {
                try {
                    while (!stop.get()) {
                        Files.writeString(busy, "take");
                        writes.add(System.nanoTime());
                        Thread.sleep(5);
                    }
                } catch (IOException | InterruptedException e) {
                    throw new IllegalStateException(e);
                }
            }, "writer");
            writer.start();
            long moved;
            long gone;
            try {
                watcher.await("modified " + busy.getFileName());
                moved = System.nanoTime();
                for (int i = 0; i < 10; i++)
                    Files.move(root.resolve("away" + i), outside.resolve(round + "away" + i));
                KernelWatches.await(watchesBefore + 1);
                gone = System.nanoTime();
            } finally {
                stop.set(true);
                writer.join(TimeUnit.SECONDS.toMillis(10));
            }
            longestPause = longestPause(writes, moved, gone);
            if (longestPause < BUSY_PAUSE_NANOS)
                return;
        }
        fail("the writes paused for " + TimeUnit.NANOSECONDS.toMillis(longestPause)
                + " ms before the watches went, in every round: the tree never stayed busy");
    }

    // The longest time without a write from the last write before start up to end.
    static long longestPause(Collection<Long> writes, long start, long end) {
        long longest = 0;
        long last = start;
        for (long write : writes) {
            if (write > end)
                break;
            if (write > start)
                longest = Math.max(longest, write - last);
            last = write;
        }
        return Math.max(longest, end - last);
    }

    // Three threads change parts of the tree of their own at once: files and folders made, folders
    // moved within the tree, out of it (on their own or into a folder already out), worked on out
    // there and moved back, whole or in part, and subtrees removed. Afterwards a file made in every
    // folder of the tree is reported once, and the kernel holds one watch per folder.
    @Test
    void aStormOfMovesWithinOutOfAndBackIntoTheTreeMissesNothing() throws Exception {
        int threads = 3;
        ChangeRecorder watcher = watchRoot();
        List<Storm> storms = new ArrayList<>();
        for (int t = 0; t < threads; t++)
            storms.add(new Storm(root.resolve("t" + t), outside.resolve("t" + t), 20261216 + t));
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        try {
            for (Future<Void> storm : pool.invokeAll(storms))
                storm.get();
        } finally {
            pool.shutdown();
        }
        awaitPending(watcher);

        List<String> folders;
        try (Stream<Path> paths = Files.walk(root)) {
            folders = paths.filter(p -> !p.equals(root) && Files.isDirectory(p))
                    .map(p -> root.relativize(p).toString())
                    .collect(Collectors.toList());
        }
        for (String f : folders)
            Files.createFile(root.resolve(f).resolve("last"));
        awaitPending(watcher);
        Map<String, Long> reported = watcher.changes().stream()
                .collect(Collectors.groupingBy(Function.identity(), Collectors.counting()));
        List<String> notOnce = folders.stream()
                .filter(f -> reported.getOrDefault("created " + f + "/last", 0L) != 1)
                .sorted()
                .collect(Collectors.toList());
        assertTrue(notOnce.isEmpty(), notOnce.size() + " of " + folders.size()
                + " folders did not report their file once, e.g. " + notOnce.stream().limit(5)
                .map(f -> f + " (" + reported.getOrDefault("created " + f + "/last", 0L) + " times)")
                .collect(Collectors.toList()));
        KernelWatches.await(watchesBefore + 1 + folders.size());
    }

    // One thread's part of the storm: its folder in the tree and its folder outside, with the
    // folders below each (paths relative to them, "" the folder itself).
    static final class Storm implements Callable<Void> {
        static final int OPERATIONS = 1500;

        final Path inTree;
        final Path away;
        final Random random;
        final List<String> treeFolders = new ArrayList<>();
        final List<String> awayFolders = new ArrayList<>();

        Storm(Path inTree, Path away, long seed) throws IOException {
            this.inTree = inTree;
            this.away = away;
            this.random = new Random(seed);
            Files.createDirectory(away);
            awayFolders.add("");
            Files.createDirectory(inTree);
            treeFolders.add("");
            for (int i = 0; i < 4; i++) {
                for (String sub : new String[] {"d" + i, "d" + i + "/e", "d" + i + "/g"}) {
                    Files.createDirectory(inTree.resolve(sub));
                    treeFolders.add(sub);
                }
            }
        }

        @Override
        public Void call() throws IOException {
            for (int op = 0; op < OPERATIONS; op++) {
                int kind = random.nextInt(20);
                if (kind < 5) {
                    Files.createFile(inTree.resolve(join(pick(treeFolders), "f" + op)));
                } else if (kind < 9) {
                    make(inTree, treeFolders, join(pick(treeFolders), "n" + op));
                } else if (kind < 11) {
                    make(away, awayFolders, join(pick(awayFolders), "w" + op));
                } else if (kind < 13) {
                    String moved = pickBelow(treeFolders);
                    String to = pickOutside(treeFolders, moved);
                    if (moved != null)
                        move(inTree, treeFolders, moved, inTree, treeFolders, join(to, "m" + op));
                } else if (kind < 15) {
                    String moved = pickBelow(treeFolders);
                    if (moved != null)
                        move(inTree, treeFolders, moved, away, awayFolders, join(pick(awayFolders), "o" + op));
                } else if (kind < 19) {
                    String moved = pickBelow(awayFolders);
                    if (moved != null)
                        move(away, awayFolders, moved, inTree, treeFolders, join(pick(treeFolders), "b" + op));
                } else {
                    String removed = pickBelow(treeFolders);
                    if (removed != null)
                        remove(removed);
                }
            }
            return null;
        }

        String pick(List<String> folders) {
            return folders.get(random.nextInt(folders.size()));
        }

        // A folder other than the base itself; null when there is none.
        String pickBelow(List<String> folders) {
            return folders.size() < 2 ? null : folders.get(1 + random.nextInt(folders.size() - 1));
        }

        // A folder that is not moved nor below it.
        String pickOutside(List<String> folders, String moved) {
            String to;
            do {
                to = pick(folders);
            } while (moved != null && isAtOrBelow(to, moved));
            return to;
        }

        static String join(String parent, String name) {
            return parent.isEmpty() ? name : parent + "/" + name;
        }

        static boolean isAtOrBelow(String path, String top) {
            return path.equals(top) || path.startsWith(top + "/");
        }

        static void make(Path base, List<String> folders, String folder) throws IOException {
            Files.createDirectory(base.resolve(folder));
            folders.add(folder);
        }

        static void move(Path fromBase, List<String> from, String moved, Path toBase, List<String> to, String target)
                throws IOException {
            Files.move(fromBase.resolve(moved), toBase.resolve(target));
            for (int i = from.size() - 1; i >= 0; i--) {
                String path = from.get(i);
                if (isAtOrBelow(path, moved)) {
                    from.remove(i);
                    to.add(target + path.substring(moved.length()));
                }
            }
        }

        void remove(String removed) throws IOException {
            try (Stream<Path> paths = Files.walk(inTree.resolve(removed))) {
                for (Path p : (Iterable<Path>) paths.sorted(Comparator.reverseOrder())::iterator)
                    Files.delete(p);
            }
            treeFolders.removeIf(path -> isAtOrBelow(path, removed));
        }
    }
}
