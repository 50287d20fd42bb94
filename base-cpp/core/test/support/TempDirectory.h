#pragma once

#include <string>

namespace base::core::testing {

// A fresh directory under /tmp for one test, removed with everything in it at the end.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(TempDirectory const&) = delete;
    TempDirectory& operator=(TempDirectory const&) = delete;

    std::string const& path() const { return mPath; }
    std::string file(std::string const& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

// Removes a tree without following links, whoever made it.
void removeTree(std::string const& path);

// Whether anything, a dangling link included, stands at the path.
bool existsNative(std::string const& path);

// Writes bytes to a file, replacing it; reads a whole file back.
void writeFileBytes(std::string const& path, std::string const& bytes);
std::string readFileBytes(std::string const& path);

}  // namespace base::core::testing
