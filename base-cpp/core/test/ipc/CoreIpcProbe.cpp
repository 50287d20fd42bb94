// A small program that the process, dialog, file-system and inter-process tests run in child
// processes: each case needs its own standard input, environment, user or priority, or must
// outlive (or be killed by) the test.

#include "base/core/AssertionFailedException.h"
#include "base/core/Assertions.h"
#include "base/core/Exception.h"
#include "base/core/IOPriority.h"
#include "base/core/LocalFileSystem.h"
#include "base/core/MessageDialog.h"
#include "base/core/PosixResources.h"
#include "base/core/Semaphore.h"
#include "base/core/SharedMemory.h"
#include "base/core/StandardStreams.h"
#include "base/core/StringBuilder.h"
#include "base/core/Thread.h"

#include <sched.h>
#include <clocale>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

using namespace base::core;

namespace {

void say(std::string const& line) { getOut()->writeLine(line.c_str()); }

// dialog TITLE DEFAULT LABEL CODE [LABEL CODE ...]: DEFAULT is a code or "-" for none; TITLE "-" for
// none. Prints "result CODE".
int showDialog(int argc, char** argv) {
    MessageDialog dialog;
    if (std::strcmp(argv[2], "-") != 0)
        dialog.setTitle(String(argv[2]));
    dialog.setMessage(String("The message"));
    if (std::strcmp(argv[3], "-") != 0)
        dialog.setDefaultButton(std::atoi(argv[3]));
    for (int i = 4; i + 1 < argc; i += 2)
        dialog.addButton(String(argv[i]), std::atoi(argv[i + 1]));
    int const code = dialog.show();
    say("result " + std::to_string(code));
    return 0;
}

// ask-user with|without: the interactive assertion handler with or without an ignore flag.
int askUser(char** argv) {
    bool ignored = false;
    bool* const ignore = std::strcmp(argv[2], "with") == 0 ? &ignored : nullptr;
    try {
        bool const breaks = askUserOnAssertion(String("x == 1"), String("the message"), "void f()", "f.cpp", 7, ignore);
        say(std::string("result ") + (breaks ? "break" : "continue") + (ignored ? " ignored" : "")
            + (debuggerAttached ? " attached" : ""));
    } catch (AssertionFailedException const& e) {
        say("thrown " + std::to_string(e.getMessage().getLength()));
    }
    return 0;
}

// delete-tree NATIVE_PATH
int deleteTree(char** argv) {
    try {
        LocalFileSystem::INSTANCE.deleteDirectoryRecursively(LocalFileSystem::filePathFromNative(String(argv[2])));
        say("deleted");
    } catch (Exception const& e) {
        say("error: " + e.getMessage().getStdString());
    }
    return 0;
}

// init-resources ID: prints the folder and the two variables afterwards.
int initResources(char** argv) {
    try {
        String const folder = initPosixResourceManagement(String(argv[2]));
        char const* parent = std::getenv("VEXMAR_PARENT_PROCESS_POSIX_RESOURCE_FOLDER");
        char const* own = std::getenv("VEXMAR_PROCESS_POSIX_RESOURCE_FOLDER");
        say("folder " + folder.getStdString());
        say(std::string("parent ") + (parent ? parent : "(unset)"));
        say(std::string("own ") + (own ? own : "(unset)"));
    } catch (Exception const& e) {
        say("error: " + e.getMessage().getStdString());
    }
    return 0;
}

// hold-semaphore ID: a process that tracks its resources and owns a named semaphore until its
// standard input ends (or it is killed).
int holdSemaphore(char** argv) {
    String const folder = initPosixResourceManagement(String(argv[2]));
    Semaphore* const semaphore = Semaphore::createNamedServer(0);
    say("folder " + folder.getStdString());
    say("name " + semaphore->getName().getStdString());
    std::string line;
    std::getline(std::cin, line);
    delete semaphore;
    return 0;
}

// semaphore-echo NAME_IN NAME_OUT COUNT: acquires the first and releases the second, COUNT times.
int semaphoreEcho(char** argv) {
    Semaphore* const in = Semaphore::createNamedClient(String(argv[2]));
    Semaphore* const out = Semaphore::createNamedClient(String(argv[3]));
    for (long i = 0, n = std::atol(argv[4]); i < n; ++i) {
        in->acquire();
        out->release(1);
    }
    delete in;
    delete out;
    return 0;
}

// semaphore-clients NAME ROUNDS: opens NAME as a client ROUNDS times and waits on each semaphore
// it is handed (a semaphore without memory behind it ends the probe with SIGBUS); prints
// "opened N refused M".
int semaphoreClients(char** argv) {
    long opened = 0, refused = 0;
    for (long i = 0, n = std::atol(argv[3]); i < n; ++i) {
        try {
            Semaphore* const client = Semaphore::createNamedClient(String(argv[2]));
            client->tryAcquire();
            delete client;
            ++opened;
        } catch (Exception const&) {
            ++refused;
        }
    }
    say("opened " + std::to_string(opened) + " refused " + std::to_string(refused));
    return 0;
}

// shm-client NAME SIZE: prints the first bytes as text, or the error; then writes "pong" at the
// start.
int sharedMemoryClient(char** argv) {
    try {
        SharedMemory* const memory = SharedMemory::createClient(String(argv[2]), std::strtoull(argv[3], nullptr, 10));
        char const* bytes = static_cast<char const*>(memory->getAddress());
        say("read " + std::string(bytes, strnlen(bytes, 16)));
        std::memcpy(memory->getAddress(), "pong", 5);
        memory->doDeleteObject();
    } catch (Exception const& e) {
        say("error: " + e.getMessage().getStdString());
    }
    return 0;
}

class PriorityThread : public Thread {
public:
    PriorityThread(ThreadPriority priority) : Thread(String("prio"), priority) {}
    void run() override {
        sched_param parameters{};
        int policy = -1;
        pthread_getschedparam(pthread_self(), &policy, &parameters);
        errno = 0;
        int const nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        long const io = syscall(SYS_ioprio_get, 1, gettid());
        say("nice " + std::to_string(nice) + " policy " + std::to_string(policy) + " rt "
            + std::to_string(parameters.sched_priority) + " io " + std::to_string(io >> 13) + "/"
            + std::to_string(io & 0x1FFF));
    }
};

// priority VALUE [RTPRIO_LIMIT]: a thread of that priority reports what it got.
int reportPriority(int argc, char** argv) {
    if (argc > 3) {
        rlim_t const limit = std::strcmp(argv[3], "unlimited") == 0 ? RLIM_INFINITY : std::strtoul(argv[3], nullptr, 10);
        rlimit realtime{limit, limit};
        if (setrlimit(RLIMIT_RTPRIO, &realtime) != 0) {
            say("cannot raise RLIMIT_RTPRIO");
            return 2;
        }
    }
    pushAssertionFailedHandler(doNothingOnAssertion);
    SmartPtr<Thread> thread(new PriorityThread(static_cast<Thread::ThreadPriority>(std::atoi(argv[2]))));
    thread->start();
    thread->join();
    return 0;
}

// io-priority CLASS LEVEL fallback|nofallback|quiet; PROBE_LOCALE names a locale to run under
int ioPriority(char** argv) {
    if (char const* locale = std::getenv("PROBE_LOCALE"); locale && !std::setlocale(LC_ALL, locale)) {
        say("locale not available");
        return 3;
    }
    std::string const mode = argv[4];
    setIOPriority(static_cast<IOPriorityClass>(std::atoi(argv[2])), std::atoi(argv[3]), mode == "fallback",
                  mode != "quiet");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 64;
    std::string const command = argv[1];
    if (command == "dialog" && argc >= 4)
        return showDialog(argc, argv);
    if (command == "ask-user" && argc == 3)
        return askUser(argv);
    if (command == "delete-tree" && argc == 3)
        return deleteTree(argv);
    if (command == "init-resources" && argc == 3)
        return initResources(argv);
    if (command == "hold-semaphore" && argc == 3)
        return holdSemaphore(argv);
    if (command == "semaphore-echo" && argc == 5)
        return semaphoreEcho(argv);
    if (command == "semaphore-clients" && argc == 4)
        return semaphoreClients(argv);
    if (command == "shm-client" && argc == 4)
        return sharedMemoryClient(argv);
    if (command == "io-priority" && argc == 5)
        return ioPriority(argv);
    if (command == "priority" && argc >= 3)
        return reportPriority(argc, argv);
    return 64;
}
