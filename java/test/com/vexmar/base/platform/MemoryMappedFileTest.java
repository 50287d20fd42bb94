package com.vexmar.base.platform;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vexmar.test.ExternalTools;
import com.vexmar.test.FileLease;
import java.io.File;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

class MemoryMappedFileTest {
    @TempDir
    Path folder;

    static byte[] everyByteValue() {
        byte[] bytes = new byte[1000];
        for (int i = 0; i < bytes.length; i++) {
            bytes[i] = (byte) i;
        }
        return bytes;
    }

    static ByteBuffer bytesOf(long mapping) {
        return NativeMemoryBlock.allocateByteBuffer(MemoryMappedFile.getAddress(mapping),
                MemoryMappedFile.getLength(mapping));
    }

    /** Whether this process holds a descriptor open on the path. */
    static boolean isOpen(Path path) throws IOException {
        File[] descriptors = new File("/proc/self/fd").listFiles();
        for (File descriptor : descriptors) {
            try {
                if (Files.readSymbolicLink(descriptor.toPath()).equals(path)) {
                    return true;
                }
            } catch (IOException closedMeanwhile) {
                // the listing's own descriptor, or one closed since
            }
        }
        return false;
    }

    @Test
    void readsAMappedFileThroughADirectBuffer() throws Exception {
        Path file = Files.write(folder.resolve("data.bin"), everyByteValue());
        long mapping = MemoryMappedFile.mapFile(file.toString(), false);
        assertNotEquals(0, mapping);
        assertEquals(1000, MemoryMappedFile.getLength(mapping));
        ByteBuffer bytes = bytesOf(mapping);
        assertEquals(1000, bytes.capacity());
        for (int i = 0; i < 1000; i++) {
            assertEquals((byte) i, bytes.get(i));
        }
        assertTrue(isOpen(file));
        assertTrue(MemoryMappedFile.unmap(mapping));
        assertFalse(isOpen(file));
    }

    @Test
    void writableMappingWritesThroughToTheFile() throws Exception {
        Path file = Files.writeString(folder.resolve("data.txt"), "before \uD83C\uDFB5");
        long mapping = MemoryMappedFile.mapFile(file.toString(), true);
        assertNotEquals(0, mapping);
        bytesOf(mapping).put(0, (byte) 'B');
        assertTrue(MemoryMappedFile.unmap(mapping));
        assertEquals("Before \uD83C\uDFB5", Files.readString(file));
    }

    @Test
    void mapsAPathOutsideTheBasicMultilingualPlane() throws Exception {
        Path file = Files.writeString(folder.resolve("\uD83C\uDFB5 caf\u00e9.txt"), "notes");
        long mapping = MemoryMappedFile.mapFile(file.toString(), false);
        assertNotEquals(0, mapping);
        assertEquals(5, MemoryMappedFile.getLength(mapping));
        assertTrue(MemoryMappedFile.unmap(mapping));
    }

    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {"missing", "empty", "fifo", "folder", "zero character"})
    void refusesWhatIsNoNonEmptyRegularFileWithoutKeepingItOpen(String kind) throws Exception {
        Path path = folder.resolve(kind);
        String javaPath = path.toString();
        switch (kind) {
            case "empty":
                Files.createFile(path);
                break;
            case "fifo":
                ExternalTools.runOk("mkfifo", javaPath);
                break;
            case "folder":
                Files.createDirectory(path);
                break;
            case "zero character":
                Files.writeString(path, "text");
                javaPath = path + "\0ignored";
                break;
            default:
                break;
        }
        for (boolean writable : new boolean[] {false, true}) {
            String mapped = javaPath;
            // Opening a FIFO for reading would wait for a writer that never comes.
            long mapping = assertTimeoutPreemptively(Duration.ofSeconds(30),
                    () -> MemoryMappedFile.mapFile(mapped, writable));
            assertEquals(0, mapping, kind);
            assertFalse(isOpen(path), kind);
        }
    }

    // Samba and NFSv4 servers hold leases on the files they serve: mapping waits until the server
    // gives the lease up.
    @ParameterizedTest(name = "writable {0}")
    @ValueSource(booleans = {false, true})
    void aFileUnderALeaseIsMappedOnceTheLeaseIsGivenUp(boolean writable) throws Exception {
        Path file = Files.writeString(folder.resolve("leased"), "leased bytes");
        try (FileLease lease = FileLease.hold(file)) {
            long mapping = MemoryMappedFile.mapFile(file.toString(), writable);
            assertNotEquals(0, mapping);
            assertEquals(12, MemoryMappedFile.getLength(mapping));
            assertTrue(MemoryMappedFile.unmap(mapping));
            lease.assertGivenUp();
        }
    }

    // 0 is what a refused mapFile returns: using it must not touch memory.
    @Test
    void theRefusedMappingHandleHasNoMemoryAndCannotBeUnmapped() {
        assertEquals(0, MemoryMappedFile.getAddress(0));
        assertEquals(0, MemoryMappedFile.getLength(0));
        assertFalse(MemoryMappedFile.unmap(0));
    }

    @Test
    void nullPathRaisesNullPointerException() {
        assertThrows(NullPointerException.class, () -> MemoryMappedFile.mapFile(null, false));
    }
}
