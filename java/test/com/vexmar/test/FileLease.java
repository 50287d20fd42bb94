package com.vexmar.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.concurrent.FutureTask;
import java.util.concurrent.TimeUnit;

/**
 * A write lease on a file, held by a child process as a Samba server's oplock or an NFSv4
 * delegation is: the kernel holds up every open of the file by another process until the holder
 * gives the lease up, which this one does 100 ms after it is asked to. The holder ends by itself
 * 30 s after it took the lease, so nothing waits on it longer than that.
 */
public final class FileLease implements AutoCloseable {
    private static final long DEADLINE_SECONDS = 60;

    private final Process holder;
    private final BufferedReader output;

    private FileLease(Process holder) {
        this.holder = holder;
        this.output = new BufferedReader(new InputStreamReader(holder.getInputStream(), StandardCharsets.UTF_8));
    }

    /** Returns once the child holds the lease on the file. */
    public static FileLease hold(Path file) throws Exception {
        ProcessBuilder builder = new ProcessBuilder(System.getProperty("vexmar.test.leaseHolder"), file.toString());
        FileLease lease = new FileLease(builder.redirectErrorStream(true).start());
        try {
            assertEquals("held", lease.nextLine(), file.toString());
        } catch (Throwable e) {
            lease.close();
            throw e;
        }
        return lease;
    }

    /** Asserts that an open asked the holder for the lease and that the holder gave it up. */
    public void assertGivenUp() throws Exception {
        assertEquals("broken", nextLine());
        assertEquals("released", nextLine());
        assertTrue(holder.waitFor(DEADLINE_SECONDS, TimeUnit.SECONDS));
        assertEquals(0, holder.exitValue());
    }

    @Override
    public void close() {
        holder.destroyForcibly();
        try {
            holder.waitFor(DEADLINE_SECONDS, TimeUnit.SECONDS);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    private String nextLine() throws Exception {
        FutureTask<String> read = new FutureTask<>(output::readLine);
        Thread reader = new Thread(read, "lease holder output");
        reader.setDaemon(true);
        reader.start();
        return read.get(DEADLINE_SECONDS, TimeUnit.SECONDS);
    }
}
