package com.vexmar.graphics;

import com.vexmar.test.ExternalTools;
import java.io.RandomAccessFile;
import java.nio.file.Path;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.FutureTask;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;

/** FIFOs for tests of natives that must not wait in open for a FIFO's other end. */
public final class Fifo {
    private Fifo() {}

    private static final long DEADLINE_SECONDS = 10;

    public static Path make(Path path) throws Exception {
        ExternalTools.runOk("mkfifo", path.toString());
        return path;
    }

    /**
     * The call's result, or its exception, when it returns within ten seconds. Otherwise the FIFO is
     * opened once from both sides, which lets an open waiting on it through, so that the call ends,
     * and the test fails.
     */
    public static <T> T callWithin(Path fifo, Callable<T> call) throws Exception {
        FutureTask<T> task = new FutureTask<>(call);
        Thread thread = new Thread(task, "call on a FIFO");
        thread.setDaemon(true);
        thread.start();
        try {
            return task.get(DEADLINE_SECONDS, TimeUnit.SECONDS);
        } catch (ExecutionException e) {
            if (e.getCause() instanceof Exception)
                throw (Exception) e.getCause();
            throw e;
        } catch (TimeoutException e) {
            new RandomAccessFile(fifo.toFile(), "rw").close();  // opening for both never waits
            thread.join(TimeUnit.SECONDS.toMillis(DEADLINE_SECONDS));
            throw new AssertionError("still waiting after " + DEADLINE_SECONDS + " s, in open of " + fifo);
        }
    }
}
