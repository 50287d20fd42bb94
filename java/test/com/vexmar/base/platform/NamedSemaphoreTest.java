package com.vexmar.base.platform;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Map;
import java.util.UUID;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

class NamedSemaphoreTest {
    /** Where the system keeps a named semaphore ("/name" is /dev/shm/sem.name). */
    static Path systemFileOf(String name) {
        return Path.of("/dev/shm/sem." + name.substring(1));
    }

    @Test
    void postsInOneProcessAreSeenInTheOther() throws Exception {
        long server = NamedSemaphore.createServerNative(0);
        String name = NamedSemaphore.getName(server);
        assertTrue(name.matches("/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"), name);
        try (PeerJvm peer = PeerJvm.start(Map.of())) {
            assertEquals("opened", peer.call("sem-client " + name));
            assertEquals("false", peer.call("sem-try " + name));
            NamedSemaphore.release(server, 2);
            assertEquals("true", peer.call("sem-try " + name));
            assertEquals("true", peer.call("sem-try " + name));
            assertEquals("false", peer.call("sem-try " + name));
            assertEquals("released", peer.call("sem-release " + name + " 1"));
            assertTrue(NamedSemaphore.tryAquire(server));
            assertFalse(NamedSemaphore.tryAquire(server));
        } finally {
            NamedSemaphore.dispose(server);
        }
    }

    @Test
    void timedWaitsEndAtTheirDeadlineOrAtTheOtherProcessesPost() throws Exception {
        long server = NamedSemaphore.createServerNative(0);
        String name = NamedSemaphore.getName(server);
        try (PeerJvm peer = PeerJvm.start(Map.of())) {
            peer.call("sem-client " + name);
            String[] timedOut = peer.call("sem-timed " + name + " 0.25").split(" ");
            assertEquals("false", timedOut[0]);
            long waited = Long.parseLong(timedOut[1]);
            assertTrue(waited >= 249 && waited < 20_000, "waited " + waited + " ms");

            peer.send("sem-timed " + name + " 120");
            NamedSemaphore.release(server, 1);
            String[] posted = peer.reply().split(" ");
            assertEquals("true", posted[0]);
            assertTrue(Long.parseLong(posted[1]) < 120_000, posted[1]);
        } finally {
            NamedSemaphore.dispose(server);
        }
    }

    @ParameterizedTest(name = "{0} s with count {1}: {2}")
    @CsvSource({
        "-1,        0, false",
        "NaN,       0, false",
        "-Infinity, 0, false",
        "0,         0, false",
        "-1,        1, true",
        "NaN,       1, true",
        "Infinity,  1, true",
        "1e300,     1, true",
    })
    void timeoutsOutsideTheUsualRangeMakeAValidWait(double seconds, int count, boolean acquired) throws Exception {
        long semaphore = NamedSemaphore.createServerNative(count);
        try {
            assertEquals(acquired, NamedSemaphore.timedAquire(semaphore, seconds));
        } finally {
            NamedSemaphore.dispose(semaphore);
        }
    }

    @Test
    void disposingTheServerRemovesItsName() throws Exception {
        long server = NamedSemaphore.createServerNative(1);
        String name = NamedSemaphore.getName(server);
        assertTrue(Files.exists(systemFileOf(name)));
        long client = NamedSemaphore.createClientNative(name);
        NamedSemaphore.dispose(client);
        assertTrue(Files.exists(systemFileOf(name)));
        assertTrue(NamedSemaphore.tryAquire(server));
        NamedSemaphore.dispose(server);
        assertFalse(Files.exists(systemFileOf(name)));
        NamedSemaphore.dispose(0);
    }

    @Test
    void openingAMissingNameRaisesIOException() {
        IOException e = assertThrows(IOException.class,
                () -> NamedSemaphore.createClientNative("/norvane-test-no-such-semaphore"));
        assertTrue(e.getMessage().startsWith(
                "Could not create named client semaphore /norvane-test-no-such-semaphore: "), e.getMessage());
    }

    @Test
    void aNameWithACharacterZeroIsRefusedNotCutShort() throws Exception {
        long server = NamedSemaphore.createServerNative(0);
        String name = NamedSemaphore.getName(server);
        try {
            IOException e = assertThrows(IOException.class, () -> NamedSemaphore.createClientNative(name + "\0x"));
            assertTrue(e.getMessage().contains("U+0000"), e.getMessage());
        } finally {
            NamedSemaphore.dispose(server);
        }
    }

    // Ended the JVM (an abort of the core) before: the caller's mistake is the caller's exception.
    @Test
    void releasePastTheMaximumRaisesIllegalStateExceptionAndKeepsTheCount() throws Exception {
        try (PeerJvm peer = PeerJvm.start(Map.of())) {
            String name = peer.call("sem-server " + Integer.MAX_VALUE);
            assertEquals("raised java.lang.IllegalStateException: Could not release semaphore: its count reached"
                    + " the maximum of 2147483647 with 0 of 1 releases made", peer.call("sem-release " + name + " 1"));
            assertEquals("true", peer.call("sem-try " + name));
            assertEquals("released", peer.call("sem-release " + name + " 1"));
            assertEquals("disposed", peer.call("sem-dispose " + name));
        }
    }

    // Any local user can plant a file under a name before it is used: one that holds no page of
    // a semaphore ended the JVM (SIGBUS) at its first wait, and too short a one was taken as a
    // semaphore.
    @ParameterizedTest(name = "{0} bytes")
    @ValueSource(ints = {0, 16})
    void aPlantedObjectTooSmallForASemaphoreIsRefusedAtOpen(int size) throws Exception {
        String name = "/norvane-test-planted-" + UUID.randomUUID();
        Path object = Files.write(systemFileOf(name), new byte[size]);
        try (PeerJvm peer = PeerJvm.start(Map.of())) {
            assertEquals("raised java.io.IOException: Could not create named client semaphore " + name
                    + ": the object of that name is not a semaphore", peer.call("sem-client " + name));
            String server = peer.call("sem-server 0");  // the JVM lives on
            assertEquals("disposed", peer.call("sem-dispose " + server));
        } finally {
            Files.delete(object);
        }
    }

    // 0 is what a create that failed returns, its exception missed: a call with it must not end
    // the JVM. In a peer, which used to die of SIGSEGV.
    @Test
    void theHandle0IsNoSemaphore() throws Exception {
        String[][] cases = {
            {"semaphore-name", "null"},
            {"semaphore-try", "false"},
            {"semaphore-timed", "false"},
            {"semaphore-release", "released"},
            {"semaphore-acquire", "raised java.lang.IllegalArgumentException: Semaphore handle is 0"},
        };
        try (PeerJvm peer = PeerJvm.start(Map.of())) {
            for (String[] c : cases) {
                assertEquals(c[1], peer.call("handle-0 " + c[0]), c[0]);
            }
        }
    }

    @Test
    void negativeInitialCountRaisesIOException() {
        IOException e = assertThrows(IOException.class, () -> NamedSemaphore.createServerNative(-1));
        assertTrue(e.getMessage().startsWith("Could not create named server semaphore /"), e.getMessage());
    }
}
