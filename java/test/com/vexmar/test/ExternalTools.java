package com.vexmar.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;

/** Runs tools and child JVMs for the JNI libraries' tests. */
public final class ExternalTools {
    private ExternalTools() {}

    /** What a finished process left: its exit status and its output, both streams merged. */
    public static final class Result {
        public final int exitStatus;
        public final String output;

        Result(int exitStatus, String output) {
            this.exitStatus = exitStatus;
            this.output = output;
        }
    }

    /** Runs a command to its end (at most two minutes) and returns what it did. */
    public static Result run(List<String> command) throws IOException, InterruptedException {
        return run(command, Map.of());
    }

    /** The same, with these variables added to the environment the command inherits. */
    public static Result run(List<String> command, Map<String, String> environment)
            throws IOException, InterruptedException {
        Path log = Files.createTempFile("vexmar-tool", ".log");
        try {
            ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true).redirectOutput(log.toFile());
            builder.environment().putAll(environment);
            Process process = builder.start();
            if (!process.waitFor(120, TimeUnit.SECONDS)) {
                process.destroyForcibly();
                throw new IOException("timed out: " + command);
            }
            return new Result(process.exitValue(), Files.readString(log, StandardCharsets.ISO_8859_1));
        } finally {
            Files.deleteIfExists(log);
        }
    }

    /** Runs a command that must succeed. */
    public static void runOk(String... command) throws IOException, InterruptedException {
        Result result = run(Arrays.asList(command));
        assertEquals(0, result.exitStatus, String.join(" ", command) + "\n" + result.output);
    }

    /**
     * Runs a main class of the tests in a child JVM under -Xcheck:jni, with the native libraries
     * of the tests and the given class path (the tests' own when null). A JNI warning of the
     * child fails the calling test.
     */
    public static Result runJava(String classPath, String mainClass, String... args)
            throws IOException, InterruptedException {
        return runJavaWithEnvironment(Map.of(), classPath, mainClass, args);
    }

    /** The same, with these variables added to the child's environment. */
    public static Result runJavaWithEnvironment(Map<String, String> environment, String classPath, String mainClass,
            String... args)
            throws IOException, InterruptedException {
        Result result = run(javaCommand(classPath, mainClass, args), environment);
        assertTrue(!result.output.contains("WARNING in native method"), result.output);
        return result;
    }

    /**
     * The same, with the library preloaded into the child after what this JVM preloads (such as
     * AddressSanitizer's runtime).
     */
    public static Result runJavaWithPreload(String library, String classPath, String mainClass, String... args)
            throws IOException, InterruptedException {
        String inherited = System.getenv("LD_PRELOAD");
        String preload = inherited == null || inherited.isEmpty() ? library : inherited + ":" + library;
        return runJavaWithEnvironment(Map.of("LD_PRELOAD", preload), classPath, mainClass, args);
    }

    /**
     * The command that runs a main class of the tests in a child JVM under -Xcheck:jni, with the
     * native libraries of the tests and the given class path (the tests' own when null).
     */
    public static List<String> javaCommand(String classPath, String mainClass, String... args) {
        List<String> command = new ArrayList<>();
        command.add(System.getProperty("java.home") + File.separator + "bin" + File.separator + "java");
        command.add("-Xcheck:jni");
        // A child killed on purpose would leave its performance-data file in the temporary folder.
        command.add("-XX:-UsePerfData");
        command.add("-Djava.library.path=" + System.getProperty("vexmar.test.librarypath"));
        command.add("-cp");
        command.add(classPath != null ? classPath : System.getProperty("vexmar.test.classpath"));
        command.add(mainClass);
        command.addAll(Arrays.asList(args));
        return command;
    }

    /** The number of file descriptors this process holds open. */
    public static int openFileDescriptors() {
        String[] entries = new File("/proc/self/fd").list();
        return entries == null ? -1 : entries.length;
    }
}
