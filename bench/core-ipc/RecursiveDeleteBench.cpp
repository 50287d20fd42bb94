// Recursive deletion of a tree of 10,000 files (100 folders of 100 files) through
// LocalFileSystem against rm -rf on the same tree.

#include "BenchTiming.h"

#include "base/core/LocalFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

using namespace base::core;

namespace {

// The process id in the name keeps runs from sharing a tree; both variants delete the whole tree,
// so each call of makeTree starts from an absent ROOT.
std::string const ROOT = "/tmp/bench-core-delete-" + std::to_string(getpid());

// mkdir failures are ignored, but a file that cannot be created or written aborts the run, so no
// timing runs on a tree with missing files.
void makeTree() {
    mkdir(ROOT.c_str(), 0755);
    for (int d = 0; d < 100; ++d) {
        std::string const folder = ROOT + "/folder-" + std::to_string(d);
        mkdir(folder.c_str(), 0755);
        for (int f = 0; f < 100; ++f) {
            int const fd = open((folder + "/file-" + std::to_string(f) + ".txt").c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd < 0 || write(fd, "x", 1) != 1)
                std::abort();
            close(fd);
        }
    }
}

double oursOnce() {
    makeTree();
    // The clock starts after makeTree, so only the deletion is timed.
    auto const start = std::chrono::steady_clock::now();
    LocalFileSystem::INSTANCE.deleteDirectoryRecursively(LocalFileSystem::filePathFromNative(String(ROOT.c_str())));
    return bench::secondsSince(start);
}

double rmOnce() {
    makeTree();
    auto const start = std::chrono::steady_clock::now();
    // This variant's time also covers fork, exec and start-up of rm, and the wait for it to exit.
    pid_t const child = fork();
    if (child == 0) {
        execlp("rm", "rm", "-rf", ROOT.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails; _exit skips the child's copies of atexit handlers and
        // stdio buffers.
        _exit(127);
    }
    waitpid(child, nullptr, 0);
    return bench::secondsSince(start);
}

}  // namespace

int main() {
    bench::compare("recursive delete of 10000 files", "rm -rf", 7, oursOnce, rmOnce);
    return 0;
}
