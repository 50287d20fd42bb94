#include "TempDirectory.h"

#include <fstream>
#include <ftw.h>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <unistd.h>

namespace base::core::testing {

TempDirectory::TempDirectory() {
    char pattern[] = "/tmp/core-test-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    mPath = pattern;
}

TempDirectory::~TempDirectory() {
    ::nftw(
        mPath.c_str(), [](char const* path, struct stat const*, int, FTW*) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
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
