package com.vexmar.base.platform;

import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vexmar.test.ExternalTools;
import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;

/**
 * A second JVM running {@link PlatformPeer}: the test sends it one command per line and reads its
 * replies, while everything else it prints (log lines, JNI warnings, abort reports) is kept.
 */
final class PeerJvm implements AutoCloseable {
    private static final long TIMEOUT_SECONDS = 60;
    private static final String END = new String("end of output");

    private final Process process;
    private final Writer input;
    private final BlockingQueue<String> replies = new LinkedBlockingQueue<>();
    private final StringBuffer transcript = new StringBuffer();
    private final Thread reader;

    /** A peer with these environment changes (a null value removes the variable). */
    static PeerJvm start(Map<String, String> environment) throws IOException {
        return start(environment, List.of());
    }

    /** A peer started through a wrapper command (for example a seccomp filter). */
    static PeerJvm start(Map<String, String> environment, List<String> wrapper) throws IOException {
        List<String> command = new ArrayList<>(wrapper);
        command.addAll(ExternalTools.javaCommand(null, PlatformPeer.class.getName()));
        return new PeerJvm(command, environment);
    }

    private PeerJvm(List<String> command, Map<String, String> environment) throws IOException {
        ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
        for (Map.Entry<String, String> e : environment.entrySet()) {
            if (e.getValue() == null) {
                builder.environment().remove(e.getKey());
            } else {
                builder.environment().put(e.getKey(), e.getValue());
            }
        }
        process = builder.start();
        input = new OutputStreamWriter(process.getOutputStream(), StandardCharsets.UTF_8);
        reader = new Thread(this::readOutput, "peer output");
        reader.setDaemon(true);
        reader.start();
    }

    private void readOutput() {
        try (BufferedReader lines = new BufferedReader(
                new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8))) {
            for (String line; (line = lines.readLine()) != null; ) {
                transcript.append(line).append('\n');
                if (line.startsWith(PlatformPeer.REPLY)) {
                    replies.add(line.substring(PlatformPeer.REPLY.length()));
                }
            }
        } catch (IOException e) {
            transcript.append("reading failed: ").append(e).append('\n');
        }
        replies.add(END);
    }

    void send(String command) throws IOException {
        input.write(command + "\n");
        input.flush();
    }

    String reply() throws InterruptedException {
        String reply = replies.poll(TIMEOUT_SECONDS, TimeUnit.SECONDS);
        assertNotNull(reply, "no reply from the peer\n" + transcript);
        assertNotSame(END, reply, "the peer ended\n" + transcript);
        return reply;
    }

    String call(String command) throws IOException, InterruptedException {
        send(command);
        return reply();
    }

    /** Kills the peer as a crash would, without letting it clean up. */
    void kill() throws InterruptedException {
        process.destroyForcibly();
        assertTrue(process.waitFor(TIMEOUT_SECONDS, TimeUnit.SECONDS));
    }

    /** Waits for the peer to end by itself and returns its exit status. */
    int waitForExit() throws InterruptedException {
        assertTrue(process.waitFor(TIMEOUT_SECONDS, TimeUnit.SECONDS), "the peer did not end\n" + transcript);
        reader.join(TimeUnit.SECONDS.toMillis(TIMEOUT_SECONDS));
        return process.exitValue();
    }

    /** Everything the peer printed; complete once it has ended. */
    String transcript() {
        return transcript.toString();
    }

    /**
     * Ends the peer (it stops at the end of its input), checks that it met no JNI warning and no
     * sanitizer report, and returns everything it printed.
     */
    String finish() throws IOException, InterruptedException {
        if (process.isAlive()) {
            input.close();
            if (!process.waitFor(TIMEOUT_SECONDS, TimeUnit.SECONDS)) {
                process.destroyForcibly();
            }
        }
        waitForExit();
        String transcript = transcript();
        for (String fault : new String[] {"WARNING in native method", "AddressSanitizer", "runtime error:"}) {
            assertFalse(transcript.contains(fault), transcript);
        }
        return transcript;
    }

    @Override
    public void close() throws IOException {
        try {
            finish();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IOException("interrupted while ending the peer", e);
        }
    }
}
