/*
 * Tests how FilePath normalises separators and how it adds and removes components. Normalising
 * drops leading, trailing and repeated slashes but keeps "." and ".." components as written, and a
 * path with no components is the root. Copies share one string buffer, yet each can change on its
 * own.
 */
#include "base/core/FilePath.h"

#include "CoreTestSupport.h"

#include <gtest/gtest.h>

namespace base::core {
namespace {

// Pairs an input text with the path string expected after normalising.
struct NormaliseCase {
    char const* text;
    char const* path;
};

NormaliseCase const kNormalised[] = {
    {"", ""},           {"/", ""},        {"///", ""},      {"a", "a"},
    {"/usr//local/", "usr/local"},        {"a/./b", "a/./b"}, {"a/../b", "a/../b"},
    {"//a///b//c//", "a/b/c"},            {"a/", "a"},       {"a b/c d", "a b/c d"},
};

TEST(FilePath, NormalisesSeparators) {
    for (NormaliseCase const& c : kNormalised) {
        SCOPED_TRACE(c.text);
        FilePath const path{String(c.text)};
        EXPECT_EQ(path.getPathString(), c.path);
        // A path is the root exactly when its expected string is empty.
        EXPECT_EQ(path.isRoot(), *c.path == 0);
    }
    EXPECT_TRUE(FilePath(String("///")).getPathString().isEmpty());  // the root has no buffer
    EXPECT_TRUE(FilePath::ROOT.isRoot());
}

TEST(FilePath, RemovesTheLastComponent) {
    FilePath path{String("usr/local")};
    path.removeLastComponent();
    EXPECT_EQ(path.getPathString(), "usr");
    path.removeLastComponent();
    EXPECT_TRUE(path.isRoot());
    path.removeLastComponent();
    // Removing a component from the root leaves the root.
    EXPECT_TRUE(path.isRoot());
    EXPECT_TRUE(FilePath(String("etc")).getParent().isRoot());
    EXPECT_EQ(FilePath(String("a/b/c")).getParent().getPathString(), "a/b");
}

TEST(FilePath, AppendsComponents) {
    FilePath path = FilePath::ROOT;
    path.appendComponent(String("etc"));
    EXPECT_EQ(path.getPathString(), "etc");
    EXPECT_EQ(path.getChild(String("passwd")).getPathString(), "etc/passwd");
    // Appending an empty component changes nothing.
    path.appendComponent(String());
    EXPECT_EQ(path.getPathString(), "etc");
    // A name with separators is not normalised: it adds several components at once.
    EXPECT_EQ(path.getChild(String("a/b")).getPathString(), "etc/a/b");
}

TEST(FilePath, CopiesShareTheTextAndChangeIndependently) {
    FilePath const first{String("usr/local")};
    FilePath copy(first);
    // Equal buffer pointers show that copying shares the text instead of duplicating it.
    EXPECT_EQ(copy.getPathString().getStringBuffer().get(), first.getPathString().getStringBuffer().get());
    copy.appendComponent(String("bin"));
    // Appending to the copy gave it its own text, and the original kept "usr/local".
    EXPECT_EQ(first.getPathString(), "usr/local");
    EXPECT_EQ(copy.getPathString(), "usr/local/bin");
}

}  // namespace
}  // namespace base::core
