package com.vexmar.base.platform;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

class PosixUtilitiesTest {
    static final String PARENT_VARIABLE = "VEXMAR_PARENT_PROCESS_POSIX_RESOURCE_FOLDER";
    static final String PROCESS_VARIABLE = "VEXMAR_PROCESS_POSIX_RESOURCE_FOLDER";

    /** A private folder under /dev/shm standing for the parent process's resource folder. */
    Path parentFolder;

    @BeforeEach
    void createParentFolder() throws IOException {
        parentFolder = Files.createTempDirectory(Path.of("/dev/shm"), "norvane-test-");
    }

    @AfterEach
    void removeParentFolder() throws IOException {
        try (Stream<Path> paths = Files.walk(parentFolder)) {
            for (Path path : paths.sorted((a, b) -> b.compareTo(a)).toArray(Path[]::new)) {
                Files.deleteIfExists(path);
            }
        }
    }

    /** A peer whose parent process's folder is parentFolder. */
    PeerJvm startChild() throws IOException {
        Map<String, String> environment = new HashMap<>();
        environment.put(PARENT_VARIABLE, parentFolder.toString());
        environment.put(PROCESS_VARIABLE, null);
        return PeerJvm.start(environment);
    }

    @Test
    void folderNestsInTheParentsAndIsExportedToChildren() throws Exception {
        try (PeerJvm peer = startChild()) {
            String folder = peer.call("posix-init engine");
            assertEquals(parentFolder.resolve("engine").toString(), folder);
            assertTrue(Files.isDirectory(Path.of(folder)));
            assertEquals(folder, peer.call("child-env " + PARENT_VARIABLE));
            assertEquals("", peer.call("child-env " + PROCESS_VARIABLE));
        }
    }

    @ParameterizedTest(name = "removed by the {0}")
    @ValueSource(strings = {"next process with the id", "parent"})
    void killedProcessesSemaphoresAndMarkersAreRemoved(String cleaner) throws Exception {
        String folder;
        List<String> names;
        try (PeerJvm victim = startChild()) {
            folder = victim.call("posix-init scanner");
            names = List.of(victim.call("sem-server 0"), victim.call("sem-server 1"));
            for (String name : names) {
                assertTrue(Files.exists(NamedSemaphoreTest.systemFileOf(name)), name);
                assertTrue(Files.exists(Path.of(folder, "sem-" + name.substring(1))), name);
            }
            victim.kill();
        }
        if (cleaner.equals("parent")) {
            PosixUtilities.cleanUpSharedPosixResourcesNative(folder);
        } else {
            try (PeerJvm successor = startChild()) {
                assertEquals(folder, successor.call("posix-init scanner"));
            }
        }
        for (String name : names) {
            assertFalse(Files.exists(NamedSemaphoreTest.systemFileOf(name)), name);
            assertFalse(Files.exists(Path.of(folder, "sem-" + name.substring(1))), name);
        }
        assertTrue(Files.isDirectory(Path.of(folder)));
    }

    /** A folder of someone else's files that a planted folder or link points to. */
    Path victimFolder() throws IOException {
        Path victim = Files.createDirectory(parentFolder.resolve("victim"));
        Files.createFile(victim.resolve("sem-victim"));
        Files.createFile(victim.resolve("keep.txt"));
        return victim;
    }

    void assertVictimUntouched(Path victim) {
        assertTrue(Files.exists(victim.resolve("sem-victim")));
        assertTrue(Files.exists(victim.resolve("keep.txt")));
    }

    @Test
    void plantedFoldersAreNotUsed() throws Exception {
        Path victim = victimFolder();
        Path writableByAll = Files.createDirectory(parentFolder.resolve("open"));
        Files.createFile(writableByAll.resolve("sem-planted"));
        Files.setPosixFilePermissions(writableByAll, PosixFilePermissions.fromString("rwxrwxrwx"));
        Files.createSymbolicLink(parentFolder.resolve("linked"), victim);
        try (PeerJvm peer = startChild()) {
            assertEquals("", peer.call("posix-init open"));
            assertEquals("", peer.call("posix-init linked"));
            String transcript = peer.finish();
            assertTrue(transcript.contains("Not using POSIX resource folder "), transcript);
        }
        assertTrue(Files.exists(writableByAll.resolve("sem-planted")));
        assertTrue(Files.isSymbolicLink(parentFolder.resolve("linked")));
        assertVictimUntouched(victim);
    }

    // A name the file system cannot hold is a failure to create the folder, said as such, and not
    // a folder planted by someone else.
    @Test
    void anIdTooLongForAFolderNameIsLoggedAsSuch() throws Exception {
        String id = "a".repeat(300);
        try (PeerJvm peer = startChild()) {
            assertEquals(parentFolder.resolve(id).toString(), peer.call("posix-init " + id));
            String transcript = peer.finish();
            assertTrue(transcript.contains("Error creating directories for POSIX resource tracking under "
                    + parentFolder.resolve(id) + ": File name too long"), transcript);
            assertFalse(transcript.contains("not a private directory"), transcript);
        }
    }

    @Test
    void cleanUpLeavesLinksAndWhatTheyPointTo() throws Exception {
        Path victim = victimFolder();
        Path folder = Files.createDirectory(parentFolder.resolve("finished"));
        Files.createSymbolicLink(folder.resolve("sem-link"), victim.resolve("sem-victim"));
        Files.createSymbolicLink(folder.resolve("child"), victim);
        Files.createFile(folder.resolve("notes.txt"));
        PosixUtilities.cleanUpSharedPosixResourcesNative(folder.toString());
        assertTrue(Files.isSymbolicLink(folder.resolve("sem-link")));
        assertTrue(Files.isSymbolicLink(folder.resolve("child")));
        assertTrue(Files.exists(folder.resolve("notes.txt")));
        assertVictimUntouched(victim);
    }

    // Given a folder that is no resource folder (the user's home, by mistake), clean-up deleted
    // every sub-folder with all it held. Now only what the tracking made goes: the folder of a
    // killed child with its semaphore and marker.
    @Test
    void cleanUpOfAnOrdinaryFolderRemovesOnlyWhatTheTrackingMade() throws Exception {
        Path home = Files.createDirectory(parentFolder.resolve("home"));
        Path letter = Files.writeString(Files.createDirectory(home.resolve("Documents")).resolve("letter.txt"), "dear");
        Path notes = Files.writeString(home.resolve("sem-notes"), "not a marker");
        Path link = Files.createSymbolicLink(home.resolve("shm-link"), letter);
        String folder;
        String name;
        Map<String, String> environment = new HashMap<>();
        environment.put(PARENT_VARIABLE, home.toString());
        environment.put(PROCESS_VARIABLE, null);
        try (PeerJvm child = PeerJvm.start(environment)) {
            folder = child.call("posix-init engine");
            name = child.call("sem-server 0");
            child.kill();
        }
        PosixUtilities.cleanUpSharedPosixResourcesNative(home.toString());
        assertFalse(Files.exists(NamedSemaphoreTest.systemFileOf(name)), name);
        assertFalse(Files.exists(Path.of(folder)), folder);
        assertEquals("dear", Files.readString(letter));
        assertEquals("not a marker", Files.readString(notes));
        assertTrue(Files.isSymbolicLink(link));
    }

    @Test
    void idsThatAreNoSinglePathComponentRaiseIOException() throws Exception {
        try (PeerJvm peer = startChild()) {
            for (String id : new String[] {"a/b", "..", "", "x\0y"}) {
                String reply = peer.call("posix-init " + id);
                assertTrue(reply.startsWith("raised java.io.IOException: "), id + ": " + reply);
            }
            assertEquals("", peer.call("child-env " + PROCESS_VARIABLE));
        }
        try (Stream<Path> entries = Files.list(parentFolder)) {
            assertEquals(0, entries.count());
        }
    }

    @Test
    void cleanUpOfAFolderWithACharacterZeroIsRefused() {
        IOException e = assertThrows(IOException.class,
                () -> PosixUtilities.cleanUpSharedPosixResourcesNative(parentFolder + "\0/x"));
        assertTrue(e.getMessage().contains("U+0000"), e.getMessage());
    }
}
