/*
 * Keeps a path as slash-separated components with no leading, trailing or repeated separators, so
 * the root is the empty string. Parent and child paths are made by copying the path and then
 * trimming or extending its text.
 */
#include "base/core/FilePath.h"

#include "base/core/StringBuilder.h"

namespace base::core {

namespace {

constexpr Char SEPARATOR = Char('/');

String normalise(String const& text) {
    // Text without a separator is already normal and is returned as it stands.
    if (text.isEmpty() || text.indexOf(SEPARATOR) == String::NOT_FOUND)
        return text;
    StringBuilder copy;
    unsigned long const length = text.getLength();
    copy.reserve(length);
    for (unsigned long i = 0; i < length; ++i) {
        Char const c = text.getCharAt(i);
        // Skips a separator at the start or right after another one. Example: //a//b/ becomes a/b
        // once the trailing slash is removed below.
        if (c == SEPARATOR && (copy.isEmpty() || copy.getCharAt(copy.getLength() - 1) == SEPARATOR))
            continue;
        copy.append(c);
    }
    if (!copy.isEmpty() && copy.getCharAt(copy.getLength() - 1) == SEPARATOR)
        copy.deleteFrom(copy.getLength() - 1);
    return String(copy);
}

}  // namespace

FilePath const FilePath::ROOT{String()};

FilePath::FilePath(String const& text) : mPath(normalise(text)) {}

FilePath FilePath::getParent() const {
    FilePath parent(*this);
    parent.removeLastComponent();
    return parent;
}

void FilePath::removeLastComponent() {
    unsigned long const last = mPath.lastIndexOf(SEPARATOR);
    // A single component has no separator, so its parent is the root.
    mPath = last == String::NOT_FOUND ? String() : mPath.substring(0, last);
}

FilePath FilePath::getChild(String const& name) const {
    FilePath child(*this);
    child.appendComponent(name);
    return child;
}

void FilePath::appendComponent(String const& name) {
    // An empty name leaves the path unchanged instead of adding an empty component.
    if (name.getLength() == 0)
        return;
    StringBuilder text(mPath);
    if (mPath.getLength() != 0)
        text.append(SEPARATOR);
    text.append(name);
    mPath = String(text);
}

}  // namespace base::core
