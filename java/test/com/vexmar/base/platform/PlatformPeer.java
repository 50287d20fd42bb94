package com.vexmar.base.platform;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.HashMap;
import java.util.Map;

/**
 * The main class of the second process in the platform tests: runs one command per line of its
 * input and answers each with one line that starts with {@link #REPLY}. Semaphores and shared
 * memory are named by the name the command created or opened them with.
 */
public final class PlatformPeer {
    static final String REPLY = "= ";

    private final Map<String, Long> handles = new HashMap<>();

    private PlatformPeer() {}

    public static void main(String[] args) throws Exception {
        PlatformPeer peer = new PlatformPeer();
        BufferedReader lines = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
        for (String line; (line = lines.readLine()) != null; ) {
            String reply;
            try {
                reply = peer.run(line.split(" ", -1));
            } catch (Throwable t) {
                reply = "raised " + t.getClass().getName() + ": " + t.getMessage();
            }
            System.out.println(REPLY + reply);
            System.out.flush();
        }
    }

    /** Byte i of the pattern that the shared-memory tests write and check. */
    static byte patternByte(int i, int seed) {
        return (byte) (i * 7 + seed);
    }

    static void writePattern(ByteBuffer buffer, int seed) {
        for (int i = 0; i < buffer.capacity(); i++) {
            buffer.put(i, patternByte(i, seed));
        }
    }

    static boolean holdsPattern(ByteBuffer buffer, int seed) {
        for (int i = 0; i < buffer.capacity(); i++) {
            if (buffer.get(i) != patternByte(i, seed)) {
                return false;
            }
        }
        return true;
    }

    private ByteBuffer sharedBytes(String name, String size) {
        long memory = handles.get(name);
        return NativeMemoryBlock.allocateByteBuffer(SharedMemory.getSharedMemoryAddress(memory), Long.parseLong(size));
    }

    /** This process's resident memory, from /proc/self/statm (pages). */
    static long residentBytes() throws IOException {
        String[] fields = Files.readString(Path.of("/proc/self/statm")).trim().split(" ");
        return Long.parseLong(fields[1]) * 4096;
    }

    /** One call with the handle (or address) 0, which a failed create hands Java, as text. */
    private static String callWithHandle0(String call) throws Exception {
        switch (call) {
            case "semaphore-name":
                return String.valueOf(NamedSemaphore.getName(0));
            case "semaphore-try":
                return String.valueOf(NamedSemaphore.tryAquire(0));
            case "semaphore-timed":
                return String.valueOf(NamedSemaphore.timedAquire(0, 0.01));
            case "semaphore-release":
                NamedSemaphore.release(0, 1);
                return "released";
            case "semaphore-acquire":
                NamedSemaphore.aquire(0);
                return "acquired";
            case "text-compare":
                return NativeUTF8String.compare(0, 4, 0, 4) + " " + NativeUTF8String.compareIgnoreCase(0, 4, 0, 4);
            case "text-compare-with-text": {
                long text = NativeUTF8String.create(new byte[] {'a', 'b', 'c'});
                try {
                    return NativeUTF8String.compare(0, 4, text, 3) + " " + NativeUTF8String.compare(text, 3, 0, 4);
                } finally {
                    NativeUTF8String.dispose(text);
                }
            }
            case "search-in-address-0": {
                long term = NativeSearchTerm.create("a", "a", "A");
                try {
                    return NativeSearchTerm.isContainedIn(term, 0, 4) + " "
                            + NativeSearchTerm.isContainedInIgnoreCase(term, 0, 4) + " "
                            + NativeSearchTerm.isContainedAsWordIn(term, 0, 4);
                } finally {
                    NativeSearchTerm.dispose(term);
                }
            }
            default:
                return "unknown call " + call;
        }
    }

    private String run(String[] command) throws Exception {
        switch (command[0]) {
            case "sem-server": {
                long semaphore = NamedSemaphore.createServerNative(Integer.parseInt(command[1]));
                String name = NamedSemaphore.getName(semaphore);
                handles.put(name, semaphore);
                return name;
            }
            case "sem-client":
                handles.put(command[1], NamedSemaphore.createClientNative(command[1]));
                return "opened";
            case "sem-release":
                NamedSemaphore.release(handles.get(command[1]), Integer.parseInt(command[2]));
                return "released";
            case "sem-dispose":
                NamedSemaphore.dispose(handles.remove(command[1]));
                return "disposed";
            case "sem-try":
                return String.valueOf(NamedSemaphore.tryAquire(handles.get(command[1])));
            case "sem-timed": {
                long start = System.nanoTime();
                boolean acquired = NamedSemaphore.timedAquire(handles.get(command[1]), Double.parseDouble(command[2]));
                return acquired + " " + (System.nanoTime() - start) / 1_000_000;
            }
            case "shm-server": {
                long memory = SharedMemory.createServerNative(Long.parseLong(command[1]));
                String name = SharedMemory.getSharedMemoryName(memory);
                handles.put(name, memory);
                writePattern(sharedBytes(name, command[1]), Integer.parseInt(command[2]));
                return name;
            }
            case "shm-client": {
                long memory = SharedMemory.createClientNative(command[1], Long.parseLong(command[2]));
                handles.put(command[1], memory);
                return String.valueOf(memory != 0);
            }
            case "shm-check":
                return String.valueOf(holdsPattern(sharedBytes(command[1], command[2]), Integer.parseInt(command[3])));
            case "shm-destroy":
                SharedMemory.destroy(handles.remove(command[1]));
                return "destroyed";
            case "shm-resident": {
                // How far this process's resident memory grows with a new block, and whether the
                // block reads as zero at its start, middle and end.
                long size = Long.parseLong(command[1]);
                long before = residentBytes();
                long memory = SharedMemory.createServerNative(size);
                long growth = residentBytes() - before;
                String name = SharedMemory.getSharedMemoryName(memory);
                handles.put(name, memory);
                ByteBuffer bytes = sharedBytes(name, command[1]);
                boolean zero = bytes.get(0) == 0 && bytes.get((int) (size / 2)) == 0 && bytes.get((int) size - 1) == 0;
                return name + " " + growth / 1024 + " " + zero;
            }
            case "handle-0":
                return callWithHandle0(command[1]);
            case "posix-init":
                return PosixUtilities.initPosixResourceManagementNative(command[1]);
            case "child-env": {
                // What a process started from here inherits.
                Process child = new ProcessBuilder("printenv", command[1]).start();
                String value = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8).trim();
                child.waitFor();
                return value;
            }
            case "io-idle":
                Platform.initThreadForBackgroundIONative();
                return "returned";
            case "crash":
                Platform.simulateCrashInNativeCode();
                return "returned";
            case "computer-name":
                return "returned " + Platform.getNativeComputerName();
            default:
                return "unknown command " + command[0];
        }
    }
}
