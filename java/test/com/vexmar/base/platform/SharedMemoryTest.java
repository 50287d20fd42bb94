package com.vexmar.base.platform;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vexmar.test.ExternalTools;
import java.nio.ByteBuffer;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;

class SharedMemoryTest {
    static final int SIZE = 4096;

    /** Whether `ipcs -m` lists the segment; it lists every process's, so only our id counts. */
    static boolean ipcsLists(String segmentId) throws Exception {
        ExternalTools.Result result = ExternalTools.run(List.of("ipcs", "-m"));
        assertEquals(0, result.exitStatus, result.output);
        for (String line : result.output.split("\n")) {
            String[] columns = line.trim().split("\\s+");
            if (columns.length > 1 && columns[1].equals(segmentId)) {
                return true;
            }
        }
        return false;
    }

    /**
     * Waits until `ipcs -m` no longer lists the segment, at most a minute. The kernel frees a
     * killed process's memory (and detaches its segments) in whichever process lets go of that
     * memory last: usually the dying process itself, but a reader of its /proc files (ps, top)
     * may hold it past the moment its parent has reaped it.
     */
    static boolean ipcsDropsWithin60Seconds(String segmentId) throws Exception {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(60);
        while (ipcsLists(segmentId)) {
            if (System.nanoTime() > deadline) {
                return false;
            }
            Thread.sleep(10);
        }
        return true;
    }

    static ByteBuffer bytesOf(long memory) {
        return NativeMemoryBlock.allocateByteBuffer(SharedMemory.getSharedMemoryAddress(memory), SIZE);
    }

    @Test
    void serverBlockIsZeroFilledAndNamedByItsId() throws Exception {
        long memory = SharedMemory.createServerNative(SIZE);
        assertNotEquals(0, memory);
        String name = SharedMemory.getSharedMemoryName(memory);
        assertTrue(name.matches("[0-9]+"), name);
        ByteBuffer bytes = bytesOf(memory);
        for (int i = 0; i < SIZE; i++) {
            assertEquals(0, bytes.get(i));
        }
        assertTrue(ipcsLists(name));
        SharedMemory.destroy(memory);
        assertFalse(ipcsLists(name));
        SharedMemory.destroy(0);
    }

    @Test
    void bothProcessesSeeEachOthersWritesAndTheSegmentGoesWithTheLastDetach() throws Exception {
        try (PeerJvm peer = PeerJvm.start(Map.of())) {
            String name = peer.call("shm-server " + SIZE + " 3");
            long memory = SharedMemory.createClientNative(name, SIZE);
            assertNotEquals(0, memory);
            assertTrue(PlatformPeer.holdsPattern(bytesOf(memory), 3));
            PlatformPeer.writePattern(bytesOf(memory), 9);
            assertEquals("true", peer.call("shm-check " + name + " " + SIZE + " 9"));

            SharedMemory.destroy(memory);
            assertTrue(ipcsLists(name));
            peer.call("shm-destroy " + name);
            assertFalse(ipcsLists(name));
        }
    }

    @Test
    void segmentOfAKilledServerStaysUntilItsClientDetaches() throws Exception {
        String name;
        long memory;
        try (PeerJvm peer = PeerJvm.start(Map.of())) {
            name = peer.call("shm-server " + SIZE + " 5");
            memory = SharedMemory.createClientNative(name, SIZE);
            assertNotEquals(0, memory);
            peer.kill();
        }
        assertTrue(ipcsLists(name));
        assertTrue(PlatformPeer.holdsPattern(bytesOf(memory), 5));
        SharedMemory.destroy(memory);
        assertTrue(ipcsDropsWithin60Seconds(name), "the segment outlived both of its processes");
    }

    // A new segment is zero already: writing it made every page resident, 1 GiB for 1 GiB.
    @Test
    void aNewBlockIsNotWrittenSoItsPagesStayUnused() throws Exception {
        long size = 1L << 30;
        try (PeerJvm peer = PeerJvm.start(Map.of())) {
            String[] reply = peer.call("shm-resident " + size).split(" ");
            assertEquals(3, reply.length, String.join(" ", reply));
            long growthKiB = Long.parseLong(reply[1]);
            assertTrue(growthKiB < 64 * 1024, "resident memory grew by " + growthKiB + " KiB");
            assertEquals("true", reply[2], "the block reads as zero");
            peer.call("shm-destroy " + reply[0]);
        }
    }

    @Test
    void clientsThatCannotAttachGetNoBlockAndTheReasonIsLogged() throws Exception {
        long server = SharedMemory.createServerNative(SIZE);
        String name = SharedMemory.getSharedMemoryName(server);
        String[][] cases = {
            {"abc " + SIZE, "System V shared memory id is not a valid integer abc: "},
            {name + " " + (SIZE + 1), "Error attaching to shared memory with name " + name},
            {name + " -1", "Negative shared memory size: -1"},
            {"\u0000 16", "Java string contains the character U+0000"},
        };
        try (PeerJvm peer = PeerJvm.start(Map.of())) {
            for (String[] c : cases) {
                assertEquals("false", peer.call("shm-client " + c[0]), c[0]);
            }
            assertEquals("true", peer.call("shm-client " + name + " " + SIZE));
            String transcript = peer.finish();
            for (String[] c : cases) {
                assertTrue(transcript.contains("error] " + c[1]), c[1] + "\n" + transcript);
            }
        } finally {
            SharedMemory.destroy(server);
        }
    }

    // 0 is what a failed create returns, without an exception: using it must not touch memory.
    @Test
    void theFailedCreateHandleHasNoAddressAndNoName() {
        assertEquals(0, SharedMemory.getSharedMemoryAddress(0));
        assertNull(SharedMemory.getSharedMemoryName(0));
    }

    @Test
    void negativeServerSizeGivesNoBlock() {
        assertEquals(0, SharedMemory.createServerNative(-1));
    }
}
