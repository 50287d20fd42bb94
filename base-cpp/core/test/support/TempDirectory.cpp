#include "TempDirectory.h"

#include <fstream>
#include <ftw.h>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace base::core::testing {

namespace {

// The directories still in use, with the process that made each: a test run in a child process
// ends it through exit() from inside the test, so its fixture's directories are never destroyed
// and are removed at exit instead. A fork that exits leaves its parent's directories alone.
struct LiveDirectories {
    std::mutex lock;
    std::map<std::string, pid_t> made;
};

LiveDirectories& liveDirectories() {
    static LiveDirectories* const live = [] {
        auto* directories = new LiveDirectories();  // never destroyed: used at exit
        std::atexit([] {
            LiveDirectories& all = liveDirectories();
            // A fork may have copied the lock held by one of its parent's threads.
            std::unique_lock<std::mutex> guard(all.lock, std::try_to_lock);
            if (!guard.owns_lock())
                return;
            for (auto const& [path, maker] : all.made)
                if (maker == ::getpid())
                    removeTree(path);
        });
        return directories;
    }();
    return *live;
}

}  // namespace

TempDirectory::TempDirectory() {
    char pattern[] = "/tmp/core-test-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    mPath = pattern;
    LiveDirectories& live = liveDirectories();
    std::lock_guard<std::mutex> guard(live.lock);
    live.made[mPath] = ::getpid();
}

TempDirectory::~TempDirectory() {
    {
        LiveDirectories& live = liveDirectories();
        std::lock_guard<std::mutex> guard(live.lock);
        live.made.erase(mPath);
    }
    removeTree(mPath);
}

void removeTree(std::string const& path) {
    ::nftw(
        path.c_str(), [](char const* entry, struct stat const*, int, FTW*) { return ::remove(entry); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

bool existsNative(std::string const& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

void writeFileBytes(std::string const& path, std::string const& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readFileBytes(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace base::core::testing
