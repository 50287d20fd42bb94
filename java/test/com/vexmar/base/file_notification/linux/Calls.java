package com.vexmar.base.file_notification.linux;

import java.util.concurrent.TimeUnit;

/** What a call did, and whether another thread's call has got into the native. */
final class Calls {
    private Calls() {}

    interface Call {
        void run() throws Exception;
    }

    /** "returned", or "raised " and the exception. */
    static String outcomeOf(Call call) {
        try {
            call.run();
            return "returned";
        } catch (Exception e) {
            return "raised " + e;
        }
    }

    /** Waits until the thread is inside the native method of that name; false after ten seconds. */
    static boolean awaitInNative(Thread thread, String method) {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(10);
        while (System.nanoTime() < deadline) {
            StackTraceElement[] stack = thread.getStackTrace();
            if (stack.length > 0 && stack[0].isNativeMethod() && stack[0].getMethodName().equals(method))
                return true;
            Thread.onSpinWait();
        }
        return false;
    }
}
