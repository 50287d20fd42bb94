#pragma once

#include "base/core/String.h"

namespace base::core {

// A file or folder in abstract form: components joined by single "/", none at the start or the
// end. The root has no components (empty text). "." and ".." are not interpreted here.
class FilePath {
public:
    static FilePath const ROOT;

    // Drops separators at the start and the end and turns runs of them into one.
    explicit FilePath(String const& text);
    FilePath(FilePath const& other) = default;
    FilePath& operator=(FilePath const& other) = default;
    ~FilePath() = default;

    bool isRoot() const { return mPath.isEmpty(); }
    String const& getPathString() const { return mPath; }
    FilePath getParent() const;
    void removeLastComponent();
    // The name is appended unchanged; one with separators adds several components.
    FilePath getChild(String const& name) const;
    void appendComponent(String const& name);

    bool operator==(FilePath const& other) const { return mPath == other.mPath; }
    bool operator!=(FilePath const& other) const { return !(*this == other); }

private:
    String mPath;
};

}  // namespace base::core
