#include "TempDirectory.h"

#include <fstream>
#include <ftw.h>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace base::core::testing {

TempDirectory::TempDirectory() {
    char pattern[] = "/tmp/core-test-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    mPath = pattern;
}

TempDirectory::~TempDirectory() { removeTree(mPath); }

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
