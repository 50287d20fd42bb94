package com.vexmar.base.platform;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vexmar.test.ExternalTools;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;

class PlatformTest {
    static List<String> cpuinfoFlags() throws Exception {
        for (String line : Files.readAllLines(Path.of("/proc/cpuinfo"))) {
            if (line.startsWith("flags")) {
                return Arrays.asList(line.substring(line.indexOf(':') + 1).trim().split("\\s+"));
            }
        }
        throw new AssertionError("no flags in /proc/cpuinfo");
    }

    @Test
    void reportsAvx2AsTheKernelDoes() throws Exception {
        // The kernel lists avx2 only when the processor has it and the kernel saves its state.
        assertEquals(cpuinfoFlags().contains("avx2"), Platform.hasAVX2());
    }

    @Test
    void answersTheFixedQueries() {
        assertTrue(Platform.isX64());
        assertEquals(0, Platform.getProcessMemoryUsage());
        assertFalse(Platform.supportsWindowsDpiAwareFunctionality());
    }

    @Test
    void windowsOnlyEntryPointsDoNothingWhateverTheyAreGiven() {
        WindowsPlatform.SetProcessDpiAwareness(2);
        assertEquals(1, WindowsPlatform.ShellExecute("open", "/tmp/x.txt", null));
        assertEquals(1, WindowsPlatform.ShellExecute(null, null, null));
        assertEquals(0, WindowsPlatform.closeWindowImpl(0x1234));
        assertNull(WindowsRegistry.readRegistryStringValue("HKEY_CURRENT_USER\\Software", "Path"));
        assertNull(WindowsRegistry.readRegistryStringValue(null, null));
    }

    @Test
    void clockIsTheMonotonicClockAndNeverGoesBack() {
        // System.nanoTime reads CLOCK_MONOTONIC too.
        long previous = Platform.getHighResolutionClockTimeNanos();
        for (int i = 0; i < 10_000; i++) {
            long before = System.nanoTime();
            long now = Platform.getHighResolutionClockTimeNanos();
            long after = System.nanoTime();
            assertTrue(before <= now && now <= after, before + " " + now + " " + after);
            assertTrue(now >= previous);
            previous = now;
        }
    }

    @Test
    void backgroundThreadGetsTheIdleIoClass() throws Exception {
        CountDownLatch checked = new CountDownLatch(1);
        CompletableFuture<String> threadId = new CompletableFuture<>();
        Thread background = new Thread(() -> {
            try {
                Platform.initThreadForBackgroundIONative();
                // "/proc/thread-self" links to "pid/task/tid".
                threadId.complete(Files.readSymbolicLink(Path.of("/proc/thread-self")).getFileName().toString());
                checked.await();
            } catch (Exception e) {
                threadId.completeExceptionally(e);
            }
        });
        background.start();
        try {
            String tid = threadId.get(60, TimeUnit.SECONDS);
            ExternalTools.Result result = ExternalTools.run(List.of("ionice", "-p", tid));
            assertEquals("idle", result.output.trim());
            String own = Files.readSymbolicLink(Path.of("/proc/thread-self")).getFileName().toString();
            assertFalse(ExternalTools.run(List.of("ionice", "-p", own)).output.contains("idle"));
        } finally {
            checked.countDown();
            background.join();
        }
    }

    @Test
    void refusedIdleClassIsLoggedOnceAndTheCallReturns() throws Exception {
        List<String> denyIoPrioritySet = List.of(System.getProperty("vexmar.test.denyIoPrioritySet"));
        try (PeerJvm peer = PeerJvm.start(Map.of(), denyIoPrioritySet)) {
            assertEquals("returned", peer.call("io-idle"));
            String transcript = peer.finish();
            List<String> lines = Arrays.stream(transcript.split("\n"))
                    .filter(line -> line.contains("ioprio_set(PROCESS, ")).toList();
            assertEquals(1, lines.size(), transcript);
            assertTrue(lines.get(0).matches(".*error\\] ioprio_set\\(PROCESS, [0-9]+, IDLE \\| 0\\) failed:"
                    + "Operation not permitted"), lines.get(0));
        }
    }

    @Test
    void simulatedCrashOnlyLogsAWarning() throws Exception {
        try (PeerJvm peer = PeerJvm.start(Map.of())) {
            assertEquals("returned", peer.call("crash"));
            String transcript = peer.finish();
            assertTrue(transcript.contains("warning] Trying to crash\n"), transcript);
        }
    }

    @Test
    void computerNameEndsTheProcessThroughTheCoreAbort() throws Exception {
        // No core file from the expected abort.
        try (PeerJvm peer = PeerJvm.start(Map.of(), List.of("prlimit", "--core=0"))) {
            peer.send("computer-name");
            int exitStatus = peer.waitForExit();
            String transcript = peer.finish();
            assertEquals(128 + 6, exitStatus, transcript);
            assertTrue(transcript.contains("Illegal state: Should not be called"), transcript);
            assertFalse(transcript.contains("= returned"), transcript);
        }
    }
}
