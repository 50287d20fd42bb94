// A small program that the stream, log and assertion tests run in child processes: each case
// needs a fresh start-up (the log level and debugger detection are read when the library loads),
// another environment, another user, a terminal, a tracer, or ends the process.

#include "base/core/AssertionFailedException.h"
#include "base/core/Assertions.h"
#include "base/core/Environment.h"
#include "base/core/Exception.h"
#include "base/core/FileInputStream.h"
#include "base/core/FileOutputStream.h"
#include "base/core/Log.h"
#include "base/core/StandardStreams.h"
#include "base/core/StringBuilder.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace base::core;

// A named, exported frame (outside the anonymous namespace) that the backtrace of the report must
// show.
__attribute__((noinline)) void probeFailingSite(int times) {
    for (int i = 0; i < times; ++i)
        BASE_CORE_ASSERT(times < 0, "probe\tmessage\nsecond line");
}

namespace {

int logLines(int argc, char** argv) {
    // log SEVERITY MESSAGE [SEVERITY MESSAGE ...]: one log call per pair.
    for (int i = 2; i + 1 < argc; i += 2)
        log(String(), static_cast<LogSeverity>(std::atoi(argv[i])), String(argv[i + 1]));
    return 0;
}

int logWithCategory(char** argv) {
    log(String(argv[2]), static_cast<LogSeverity>(std::atoi(argv[3])), String(argv[4]));
    return 0;
}

int readFile(char const* path) {
    try {
        SmartPtr<FileInputStream> in = FileInputStream::create(String(path), nullptr);
        unsigned char buffer[4096];
        uint64_t total = 0;
        while (uint64_t got = in->readBytes(buffer, sizeof buffer))
            total += got;
        std::printf("read %llu\n", static_cast<unsigned long long>(total));
    } catch (Exception const& e) {
        std::printf("%s\n", e.getMessage().getStdString().c_str());
    }
    return 0;
}

int writeFile(char const* path) {
    try {
        SmartPtr<OutputStream> out = FileOutputStream::create(String(path), false, nullptr, 4096);
        out->writeString("hello");
        out->close();
        std::printf("written\n");
    } catch (Exception const& e) {
        std::printf("%s\n", e.getMessage().getStdString().c_str());
    }
    return 0;
}

AssertionFailedHandler handlerNamed(std::string const& name) {
    if (name == "abort")
        return abortOnAssertion;
    if (name == "break")
        return breakOnAssertion;
    if (name == "nothing")
        return doNothingOnAssertion;
    if (name == "throw")
        return throwAssertionFailedExceptionOnAssertion;
    if (name == "ask")
        return askUserIfEnvVarSetOnAssertion;
    return nullptr;
}

// assert HANDLER [TIMES]: HANDLER is abort, nothing, break, throw, ask (if INTERACTIVE_ASSERTS),
// null (a null entry) or none (empty stack). Prints "continued" when the process goes on after the sites.
int failAssertion(int argc, char** argv) {
    std::string const handler = argv[2];
    if (handler != "none")
        pushAssertionFailedHandler(handlerNamed(handler));
    int const times = argc > 3 ? std::atoi(argv[3]) : 1;
    try {
        probeFailingSite(times);
    } catch (AssertionFailedException const& e) {
        std::printf("thrown: %s\n", e.getMessage().getStdString().c_str());
    }
    std::printf("continued\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    std::string const command = argv[1];
    if (command == "log")
        return logLines(argc, argv);
    if (command == "log-category" && argc == 5)
        return logWithCategory(argv);
    if (command == "log-process-time" && argc == 3) {
        logWithProcessTime(String(argv[2]));
        return 0;
    }
    if (command == "read" && argc == 3)
        return readFile(argv[2]);
    if (command == "write" && argc == 3)
        return writeFile(argv[2]);
    if (command == "assert" && argc >= 3)
        return failAssertion(argc, argv);
    if (command == "abort") {
        BASE_CORE_ABORT("Fatal state: probe stopped");
    }
    if (command == "release-check") {
        releaseCheckFailed(String("x > 0"), String("release check"), "void probe()", "probe.cpp", 7);
    }
    if (command == "user") {
        std::printf("%s\n", getUserName().getStdString().c_str());
        return 0;
    }
    if (command == "traced") {
        std::printf("%s\n", debuggerAttached ? "traced" : "not traced");
        return 0;
    }
    if (command == "line-then-wait") {
        // The line must reach standard output before writeLine returns, not at exit.
        getOut()->writeLine("first line");
        char c;
        while (std::fread(&c, 1, 1, stdin) == 1) {
        }
        return 0;
    }
    if (command == "echo-lines") {
        // Every line of standard input in brackets, up to and including the empty read at its end.
        for (;;) {
            String const line = getIn()->readLine();
            getOut()->writeLine(StringBuilder() + "[" + line + "]");
            if (line.isEmpty())
                return 0;
        }
    }
    if (command == "log-while-exiting") {
        // As a JVM's daemon threads do: a thread keeps logging while the main thread exits. The
        // flag is static: the thread outlives main's stack.
        static std::atomic<bool> started{false};
        std::thread([] {
            for (long i = 0;; ++i) {
                log(String(), warning, StringBuilder() + "still logging " + i);
                started.store(true);
            }
        }).detach();
        while (!started.load())
            std::this_thread::yield();
        return 0;
    }
    if (command == "partial-then-exit") {
        // Text without a line feed stays in the buffer until the exit flush.
        getOut()->writeString("no line feed");
        return 0;
    }
    return 2;
}
