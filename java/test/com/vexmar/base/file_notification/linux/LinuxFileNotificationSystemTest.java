package com.vexmar.base.file_notification.linux;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.vexmar.test.ExternalTools;
import java.io.BufferedReader;
import java.io.File;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;
import javax.tools.JavaCompiler;
import javax.tools.ToolProvider;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class LinuxFileNotificationSystemTest {
    static final String PACKAGE_PATH = "com/vexmar/base/file_notification/linux/";
    static final String CHILD = FileNotificationInChildJvm.class.getName();

    @TempDir
    Path folder;

    static String[] classPath() {
        return System.getProperty("vexmar.test.classpath").split(File.pathSeparator);
    }

    List<String> childJvm(String... args) {
        List<String> command = new ArrayList<>();
        command.add(System.getProperty("java.home") + "/bin/java");
        command.add("-Xcheck:jni");
        command.add("-XX:-UsePerfData");  // a killed child would leave its file in the temporary folder
        command.add("-Djava.library.path=" + System.getProperty("vexmar.test.librarypath"));
        command.add("-cp");
        command.add(System.getProperty("vexmar.test.classpath"));
        command.add(CHILD);
        command.addAll(Arrays.asList(args));
        return command;
    }

    /** A LinuxFileSystemWatcher that lacks the given callback, compiled here into its own folder. */
    Path watcherWithout(String method) throws Exception {
        StringBuilder source = new StringBuilder("package com.vexmar.base.file_notification.linux;\n"
                + "public class LinuxFileSystemWatcher {\n");
        for (String callback : new String[] {"fileCreated", "fileModified", "fileDeleted"}) {
            if (!callback.equals(method))
                source.append("    protected void ").append(callback).append("(String path) {}\n");
        }
        source.append("}\n");
        Path sources = Files.createDirectories(folder.resolve("src/" + PACKAGE_PATH));
        Path file = sources.resolve("LinuxFileSystemWatcher.java");
        Files.writeString(file, source);
        Path classes = Files.createDirectories(folder.resolve("classes"));
        JavaCompiler compiler = ToolProvider.getSystemJavaCompiler();
        assertEquals(0, compiler.run(null, null, null, "-d", classes.toString(), file.toString()));
        return classes;
    }

    @ParameterizedTest(name = "without {0}")
    @CsvSource({"fileCreated", "fileModified", "fileDeleted"})
    void initWithoutACallbackEndsTheProcess(String method) throws Exception {
        Path classes = watcherWithout(method);
        String path = classes + File.pathSeparator + String.join(File.pathSeparator, classPath());
        ExternalTools.Result result = ExternalTools.runJava(path, CHILD, "init");
        assertEquals(1, result.exitStatus, result.output);
        assertTrue(result.output.contains("Could not find method " + method + " with signature (Ljava/lang/String;)V\n"),
                result.output);
        assertTrue(result.output.contains("java.lang.NoSuchMethodError"), result.output);
    }

    @Test
    void initWithoutTheWatcherClassEndsTheProcess() throws Exception {
        Path classes = Files.createDirectories(folder.resolve("classes/" + PACKAGE_PATH));
        Files.copy(Path.of(classPath()[0], PACKAGE_PATH, "LinuxFileNotificationSystem.class"),
                classes.resolve("LinuxFileNotificationSystem.class"), StandardCopyOption.REPLACE_EXISTING);
        String path = folder.resolve("classes") + File.pathSeparator + classPath()[1];
        ExternalTools.Result result = ExternalTools.runJava(path, CHILD, "init");
        assertEquals(1, result.exitStatus, result.output);
        assertTrue(result.output.contains(
                "Could not find class com/vexmar/base/file_notification/linux/LinuxFileSystemWatcher\n"), result.output);
    }

    @Test
    void initRaisesIOExceptionWhenInotifyCannotStart() throws Exception {
        assumeTrue(ExternalTools.run(List.of("unshare", "-U", "-r", "true")).exitStatus == 0, "no user namespaces");
        List<String> command = new ArrayList<>(List.of("unshare", "-U", "-r", "sh", "-c",
                "echo 0 > /proc/sys/user/max_inotify_instances && exec \"$@\"", "sh"));
        command.addAll(childJvm("init"));
        ExternalTools.Result result = ExternalTools.run(command);
        assertEquals(0, result.exitStatus, result.output);
        assertTrue(result.output.contains("raised java.io.IOException: Could not start file notification"), result.output);
    }

    // The first init holds inside inotify_init1 until another one comes in too (or 300 ms pass).
    @Test
    void initsOnManyThreadsAtOnceOpenOneInotifyInstance() throws Exception {
        ExternalTools.Result result = ExternalTools.runJavaWithPreload(
                System.getProperty("vexmar.test.lingeringInotifyInit"), null, CHILD, "init-race", "16");
        assertEquals(0, result.exitStatus, result.output);
        assertEquals("inotify instances: 1\n", result.output);
    }

    @Test
    void readingBeforeInitRaisesIOExceptionInsteadOfSpinning() throws Exception {
        ExternalTools.Result result = ExternalTools.runJava(null, CHILD, "read-before-init");
        assertEquals(0, result.exitStatus, result.output);
        assertTrue(result.output.contains("raised java.io.IOException: Could not read file notifications"), result.output);
    }

    // Readers side by side would each deliver what they read: a file's creation and its deletion
    // could reach the watcher the wrong way round.
    @ParameterizedTest(name = "{0} readers")
    @CsvSource({"2", "4"})
    void readersOnMoreThreadsReportEachFilesChangesInOrderFromOneThread(int readers) throws Exception {
        ExternalTools.Result result = ExternalTools.runJava(null, CHILD, "readers", Integer.toString(readers),
                folder.toString());
        assertEquals(0, result.exitStatus, result.output);
        assertEquals("out of order: 0, left existing: 0, callback threads: 1\n", result.output);
    }

    @Test
    void theJvmEndsWhileTheReaderBlocks() throws Exception {
        Process child = new ProcessBuilder(childJvm("reader-blocks", folder.toString())).redirectErrorStream(true).start();
        try (BufferedReader out = new BufferedReader(new InputStreamReader(child.getInputStream(), StandardCharsets.UTF_8))) {
            StringBuilder seen = new StringBuilder();
            for (String line; (line = out.readLine()) != null && !line.equals("reading");)
                seen.append(line).append('\n');
            long reading = System.nanoTime();
            // A reader that kept the JVM alive would hold it here for good.
            boolean ended = child.waitFor(10, TimeUnit.SECONDS);
            long millis = TimeUnit.NANOSECONDS.toMillis(System.nanoTime() - reading);
            assertTrue(ended, "still running with the reader blocked\n" + seen);
            assertEquals(0, child.exitValue(), seen.toString());
            System.out.println("child JVM ended " + millis + " ms after its main returned");
        } finally {
            child.destroyForcibly();
        }
    }

    // Each would wait for the delivery it is part of: the reader, and with it every watcher of the
    // process, would hear nothing more.
    @Test
    void aCallbackCannotCreateOrDisposeWatchersNorReadAndTheReaderGoesOn() throws Exception {
        ExternalTools.Result result = ExternalTools.runJava(null, CHILD, "callback-watchers", folder.toString());
        assertEquals(0, result.exitStatus, result.output);
        String refused = " raised java.lang.IllegalStateException: A file notification callback cannot ";
        for (String expected : new String[] {"create" + refused + "create a watcher\n",
                "dispose itself" + refused + "dispose a watcher\n", "dispose another" + refused + "dispose a watcher\n",
                "read" + refused + "read notifications\n", "reader goes on\n"})
            assertTrue(result.output.contains(expected), "no \"" + expected + "\" in:\n" + result.output);
    }
}
