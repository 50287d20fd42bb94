package com.vexmar.graphics.cairo;

/**
 * For a JVM of its own that runs calls cairo might never finish: a call that runs longer than the
 * deadline ends the process with status 3, after a line that names it.
 */
public final class CallWatchdog {
    private final long deadlineNanos;
    private volatile long callStart;  // 0 while no call runs
    private volatile String running = "";

    public CallWatchdog(long deadlineNanos) {
        this.deadlineNanos = deadlineNanos;
        Thread thread = new Thread(this::watch, "call watchdog");
        thread.setDaemon(true);
        thread.start();
    }

    /** Runs the call under the deadline; a RuntimeException it raises is returned, not thrown. */
    public RuntimeException run(String what, Runnable call) {
        running = what;
        callStart = System.nanoTime();
        try {
            call.run();
            return null;
        } catch (RuntimeException e) {
            return e;
        } finally {
            callStart = 0;
        }
    }

    private void watch() {
        while (true) {
            long start = callStart;
            if (start != 0 && System.nanoTime() - start > deadlineNanos) {
                System.out.println("longer than " + deadlineNanos / 1_000_000 + " ms: " + running);
                System.out.flush();
                Runtime.getRuntime().halt(3);
            }
            try {
                Thread.sleep(20);
            } catch (InterruptedException e) {
                return;
            }
        }
    }
}
