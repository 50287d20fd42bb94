/*
 * Tests the LocalFileSystem singleton against the real disk. The tests cover conversion between
 * native paths and FilePath, listing, type and length queries, creating and removing folders, text
 * files and streams, and recursive deletion. Each test works in its own TempDirectory, and pathOf
 * turns the native names into FilePath values. Tests that need a fresh process or another user run
 * a probe through runChild and compare its output. The recursive-deletion tests share the tree
 * from buildTree to check that links are removed without being followed, and that a failure keeps
 * only the folder it could not list and the folders above it.
 */
#include "base/core/LocalFileSystem.h"

#include "base/core/IOException.h"
#include "base/core/StringBuilder.h"
#include "base/core/TextEncoding.h"

#include "ChildProcess.h"
#include "CoreTestSupport.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace base::core {
namespace {

using testing::TempDirectory;
using testing::codePoints;
using testing::existsNative;
using testing::expectThrowsWithMessage;
using testing::readFileBytes;
using testing::runChild;
using testing::writeFileBytes;

// Every test goes through the one shared instance; none creates its own.
LocalFileSystem& fs() { return LocalFileSystem::INSTANCE; }

// Goes through filePathFromNative, so a relative native name resolves against the working
// directory.
FilePath pathOf(std::string const& native) { return LocalFileSystem::filePathFromNative(String(native.c_str())); }

// Listing order is not fixed, so names are compared as a sorted list of std::string.
std::vector<std::string> sortedNames(std::vector<String> const& names) {
    std::vector<std::string> result;
    for (String const& name : names)
        result.push_back(name.getStdString());
    std::sort(result.begin(), result.end());
    return result;
}

// Changes the working directory for one test.
class WorkingDirectory {
public:
    // getcwd with a null buffer allocates the string, so the destructor must free it after
    // changing back. Restoring the old folder keeps later tests from resolving against the wrong
    // directory.
    explicit WorkingDirectory(std::string const& path) : mOld(getcwd(nullptr, 0)) { EXPECT_EQ(chdir(path.c_str()), 0); }
    ~WorkingDirectory() {
        EXPECT_EQ(chdir(mOld), 0);
        free(mOld);
    }

private:
    char* mOld;
};

// The probe uses both from a static initialiser that runs before any of the core library's.
TEST(LocalFileSystem, InstanceAndStandardStreamsServeEarlierStaticInitialisers) {
    // A child process is needed because static initialisers run only once per process, and this
    // one must run before the core library's own.
    testing::ChildResult const result = runChild({CORE_IO_PROBE, "user"}, {"PROBE_EARLY_USE=1"});
    ASSERT_TRUE(result.exitedWith(0)) << result.status << result.err;
    // rfind with position 0 returns 0 only when the output starts with the expected line.
    EXPECT_EQ(result.out.rfind("early: /tmp is a folder: true\n", 0), 0u) << result.out;
    EXPECT_EQ(result.err, "early error line\n");
    // The count is 1, not 0: the instance keeps a reference of its own.
    EXPECT_EQ(fs().getRefCount(), 1);  // its own count, which no release takes away
}

TEST(LocalFileSystem, NativeFormIsTheTextAfterASlash) {
    // A FilePath holds no leading slash, so the native form adds one: the root becomes "/", and
    // "usr/local" becomes "/usr/local".
    EXPECT_EQ(LocalFileSystem::filePathToNative(FilePath::ROOT), "/");
    EXPECT_EQ(LocalFileSystem::filePathToNative(FilePath(String("usr/local"))), "/usr/local");
    EXPECT_EQ(fs().getNativeFilePath(FilePath(String("etc"))), "/etc");
    EXPECT_EQ(LocalFileSystem::SEPARATOR, Char(47));
}

struct NativeCase {
    char const* native;
    char const* path;
};

// Absolute names resolve from the root. Empty and "." segments are dropped, and ".." above the
// root stays at the root. Relative names resolve from /tmp, which the test below makes the working
// directory. For example, "/usr/../opt//data/" yields usr, which ".." removes, then opt, a skipped
// empty segment and data, giving "opt/data". "../../x" climbs from tmp past the root and gives
// "x".
NativeCase const kFromNative[] = {
    {"/usr/../opt//data/", "opt/data"}, {"/..", ""},       {"/", ""},        {"/a/./b/.", "a/b"},
    {"/a/b/../../..", ""},              {"a/b", "tmp/a/b"}, {"", "tmp"},      {"../../x", "x"},
    {"./c", "tmp/c"},                   {"//x//y", "x/y"},
};

TEST(LocalFileSystem, ResolvesNativePathsAgainstTheRootOrTheWorkingDirectory) {
    // Fixes the base for the relative cases and restores the old working directory when the test
    // ends.
    WorkingDirectory const inTmp("/tmp");
    for (NativeCase const& c : kFromNative) {
        SCOPED_TRACE(c.native);
        EXPECT_EQ(LocalFileSystem::filePathFromNative(String(c.native)).getPathString(), c.path);
    }
    EXPECT_EQ(LocalFileSystem::getCurrentNativePath(), "/tmp");
    // The FilePath form of the working directory has no leading slash.
    EXPECT_EQ(LocalFileSystem::getCurrentPath().getPathString(), "tmp");
}

TEST(LocalFileSystem, ListsChildrenWithoutDotEntries) {
    TempDirectory folder;
    writeFileBytes(folder.file("one"), "1");
    // The name is stored as UTF-8 bytes; the check further down expects it to be listed as the two
    // code points 0x68 and 0xE9.
    writeFileBytes(folder.file("h\xC3\xA9"), "2");
    ASSERT_EQ(mkdir(folder.file("sub").c_str(), 0700), 0);
    // The vector starts with "kept": listChildren appends to it rather than replacing what is
    // there.
    std::vector<String> names{String("kept")};
    fs().listChildren(pathOf(folder.path()), names);
    EXPECT_EQ(sortedNames(names), (std::vector<std::string>{"h\xC3\xA9", "kept", "one", "sub"}));
    EXPECT_TRUE(std::find(names.begin(), names.end(), codePoints({0x68, 0xE9})) != names.end());

    std::vector<FilePath> const children = fs().listChildPaths(pathOf(folder.path()));
    // Three children (one, the UTF-8 name and sub): the entries "." and ".." never appear.
    ASSERT_EQ(children.size(), 3u);
    for (FilePath const& child : children)
        EXPECT_EQ(child.getParent(), pathOf(folder.path()));
    EXPECT_TRUE(fs().listChildren(pathOf(folder.file("sub"))).empty());
}

TEST(LocalFileSystem, ListingAFileOrAMissingFolderFails) {
    TempDirectory folder;
    writeFileBytes(folder.file("file"), "x");
    // A regular file and a missing path both fail the same way, because opendir fails for both.
    for (std::string const& target : {folder.file("file"), folder.file("missing")}) {
        SCOPED_TRACE(target);
        expectThrowsWithMessage<IOException>([&] { fs().listChildren(pathOf(target)); },
                                             String("listFiles failed, opendir returned nullptr"));
    }
}

TEST(LocalFileSystem, AnswersTypeAndLengthQueries) {
    TempDirectory folder;
    writeFileBytes(folder.file("five"), "12345");
    ASSERT_EQ(symlink(folder.file("five").c_str(), folder.file("link").c_str()), 0);
    FilePath const file = pathOf(folder.file("five"));
    FilePath const directory = pathOf(folder.path());
    FilePath const missing = pathOf(folder.file("missing"));
    EXPECT_TRUE(fs().exists(file) && fs().isFile(file) && !fs().isDirectory(file));
    EXPECT_TRUE(fs().exists(directory) && fs().isDirectory(directory) && !fs().isFile(directory));
    EXPECT_FALSE(fs().exists(missing) || fs().isFile(missing) || fs().isDirectory(missing));
    // isFile follows a link and reports what it points to.
    EXPECT_TRUE(fs().isFile(pathOf(folder.file("link"))));  // links are followed
    EXPECT_EQ(fs().getFileLength(file), 5u);
    EXPECT_TRUE(fs().isDirectory(FilePath::ROOT));
    expectThrowsWithMessage<IOException>(
        [&] { fs().getFileLength(missing); },
        String(("Could not determine size of file " + folder.file("missing") + ": No such file or directory").c_str()));
}

// Cut short at the zero byte, such a path would name the file or folder before it.
TEST(LocalFileSystem, APathWithAZeroCharNamesNoOtherFile) {
    TempDirectory folder;
    writeFileBytes(folder.file("keep"), "x");
    ASSERT_EQ(mkdir(folder.file("dir").c_str(), 0700), 0);
    FilePath const parent = pathOf(folder.path());
    // A single code point 0, embedded in the names below, so "keep", 0, "junk" would shorten to
    // "keep" if passed on as a C string.
    String const zero = codePoints({0});
    FilePath const file = parent.getChild(String(StringBuilder() + "keep" + zero + "junk"));
    FilePath const dir = parent.getChild(String(StringBuilder() + "dir" + zero + "junk"));
    EXPECT_FALSE(fs().exists(file) || fs().isFile(file) || fs().isDirectory(dir));
    EXPECT_THROW(fs().getFileLength(file), IOException);
    fs().deleteFile(file);
    EXPECT_THROW(fs().removeDirectory(dir), IOException);
    EXPECT_THROW(fs().listChildren(dir), IOException);
    // Both real entries survive, so none of the calls above reached the shortened name.
    EXPECT_TRUE(existsNative(folder.file("keep")) && existsNative(folder.file("dir")));
}

TEST(LocalFileSystem, CreatesFoldersTopDown) {
    TempDirectory folder;
    ASSERT_EQ(mkdir(folder.file("a").c_str(), 0700), 0);
    // Only "a" exists; "b" and "c" are created below it one after the other.
    fs().createDirectories(pathOf(folder.file("a/b/c")));
    EXPECT_TRUE(fs().isDirectory(pathOf(folder.file("a/b/c"))));
    fs().createDirectories(pathOf(folder.file("a/b/c")));  // already there: nothing to do
    fs().createDirectories(FilePath::ROOT);
    fs().createDirectory(pathOf(folder.file("a")));  // an existing directory counts as success

    // umask can only be read by setting it, so it is set to 0 and the old mask is put back at
    // once.
    mode_t const mask = umask(0);
    umask(mask);
    struct stat status;
    ASSERT_EQ(stat(folder.file("a/b").c_str(), &status), 0);
    // New folders are asked for with mode 0776, and the umask takes bits away: with a mask of 022
    // the result is 0754.
    EXPECT_EQ(status.st_mode & 07777, 0776u & ~mask);

    writeFileBytes(folder.file("file"), "x");
    expectThrowsWithMessage<IOException>(
        [&] { fs().createDirectory(pathOf(folder.file("file"))); },
        String(("Could not create directory " + folder.file("file") + ": File exists").c_str()));
    // createDirectory does not create a missing parent, unlike createDirectories.
    expectThrowsWithMessage<IOException>(
        [&] { fs().createDirectory(pathOf(folder.file("none/x"))); },
        String(("Could not create directory " + folder.file("none/x") + ": No such file or directory").c_str()));
}

TEST(LocalFileSystem, RemovesOnlyEmptyFolders) {
    TempDirectory folder;
    ASSERT_EQ(mkdir(folder.file("full").c_str(), 0700), 0);
    writeFileBytes(folder.file("full/x"), "x");
    expectThrowsWithMessage<IOException>(
        [&] { fs().removeDirectory(pathOf(folder.file("full"))); },
        String(("Could not delete directory " + folder.file("full") + ": Directory not empty").c_str()));
    fs().deleteFile(pathOf(folder.file("full/x")));
    // Deleting the now missing file again does not throw.
    fs().deleteFile(pathOf(folder.file("full/x")));  // a failure is not reported
    fs().removeDirectory(pathOf(folder.file("full")));
    EXPECT_FALSE(existsNative(folder.file("full")));
}

TEST(LocalFileSystem, WritesTextFilesCreatingTheirFolders) {
    TempDirectory folder;
    String const text = codePoints({0x68, 0xE9, 0x21, 0x0A});
    // A null encoding writes UTF-8, and the missing folders new and deeper are created first.
    fs().writeTextFile(pathOf(folder.file("new/deeper/utf8.txt")), text, nullptr);
    EXPECT_EQ(readFileBytes(folder.file("new/deeper/utf8.txt")), "h\xC3\xA9!\n");
    fs().writeTextFile(pathOf(folder.file("utf16.txt")), text, TextEncoding::getUTF16LE());
    // UTF-16LE writes each code point as two bytes, low byte first. The length 8 is given
    // explicitly because the zero bytes would end a C string.
    EXPECT_EQ(readFileBytes(folder.file("utf16.txt")), std::string("h\0\xE9\0!\0\n\0", 8));

    SmartPtr<InputStream> in = fs().createInputStream(pathOf(folder.file("new/deeper/utf8.txt")), nullptr);
    // readLine drops the line end; a null encoding reads the file as UTF-8.
    EXPECT_EQ(in->readLine(), codePoints({0x68, 0xE9, 0x21}));
}

TEST(LocalFileSystem, RefusesStreamsOnTheRoot) {
    expectThrowsWithMessage<IOException>([] { fs().createInputStream(FilePath::ROOT, nullptr); },
                                         String("Cannot create input stream for file system root"));
    expectThrowsWithMessage<IOException>([] { fs().createOutputStream(FilePath::ROOT, nullptr); },
                                         String("Cannot create output stream for file system root"));
}

// tree/a/1, tree/a/b/2, tree/3, tree/link -> outside (a folder with a file), tree/dangling -> nowhere
void buildTree(TempDirectory const& folder) {
    // A failed ASSERT here returns only from buildTree; the calling test goes on and fails on its
    // own checks.
    ASSERT_EQ(mkdir(folder.file("tree").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.file("tree/a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.file("tree/a/b").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.file("outside").c_str(), 0755), 0);
    writeFileBytes(folder.file("tree/a/1"), "1");
    writeFileBytes(folder.file("tree/a/b/2"), "2");
    writeFileBytes(folder.file("tree/3"), "3");
    writeFileBytes(folder.file("outside/precious"), "keep me");
    ASSERT_EQ(symlink(folder.file("outside").c_str(), folder.file("tree/link").c_str()), 0);
    ASSERT_EQ(symlink(folder.file("nowhere").c_str(), folder.file("tree/dangling").c_str()), 0);
}

// A link is removed and never followed, inside the tree as at its root.
TEST(LocalFileSystem, DeletesRecursivelyRemovingLinksNotTheirTargets) {
    struct Case {
        char const* root;
        char const* kept;  // nullptr: nothing of the tree stays
    };
    // Each case builds a fresh tree. Deleting "tree/link" or "tree/dangling" removes only the
    // link: the real file tree/3 next to it stays, and so does the folder the link points to.
    for (Case const& c : {Case{"tree", nullptr}, Case{"tree/link", "tree/3"}, Case{"tree/dangling", "tree/3"}}) {
        SCOPED_TRACE(c.root);
        TempDirectory folder;
        buildTree(folder);
        fs().deleteDirectoryRecursively(pathOf(folder.file(c.root)));
        EXPECT_FALSE(existsNative(folder.file(c.root)));
        EXPECT_EQ(readFileBytes(folder.file("outside/precious")), "keep me");
        if (c.kept) {
            EXPECT_TRUE(existsNative(folder.file(c.kept)));
        }
    }
}

TEST(LocalFileSystem, DeletesContentsAndKeepsTheFolder) {
    TempDirectory folder;
    buildTree(folder);
    // Clears every entry, including the links, without following any of them, and keeps the folder
    // itself.
    fs().deleteDirectoryContentsRecursively(pathOf(folder.file("tree")));
    EXPECT_TRUE(existsNative(folder.file("tree")));
    EXPECT_TRUE(fs().listChildren(pathOf(folder.file("tree"))).empty());
    EXPECT_EQ(readFileBytes(folder.file("outside/precious")), "keep me");
}

// A name that is not UTF-8 (Latin-1 "café noir") cannot be listed: its folder stays as it is, with
// everything above it; the rest of the tree goes.
TEST(LocalFileSystem, RecursiveDeletionKeepsAFolderWhoseNamesCannotBeRead) {
    TempDirectory folder;
    buildTree(folder);
    ASSERT_EQ(mkdir(folder.file("tree/a/latin").c_str(), 0755), 0);
    writeFileBytes(folder.file("tree/a/latin/caf\xe9 noir"), "x");
    writeFileBytes(folder.file("tree/a/latin/plain"), "y");

    // The message gives the path in FilePath form, so the leading slash is cut off, and the text
    // must match the thrown message exactly.
    std::string const latin = folder.file("tree/a/latin").substr(1);
    expectThrowsWithMessage<IOException>([&] { fs().deleteDirectoryRecursively(pathOf(folder.file("tree"))); },
                                         "Could not list contentns of " + latin + ": Invalid UTF8 encoding");
    EXPECT_TRUE(existsNative(folder.file("tree/a/latin/caf\xe9 noir")));
    EXPECT_TRUE(existsNative(folder.file("tree/a/latin/plain")));
    // Deletion goes on in the other branches before the error is thrown, so their files are
    // already gone.
    EXPECT_FALSE(existsNative(folder.file("tree/a/1")));
    EXPECT_FALSE(existsNative(folder.file("tree/a/b")));
    EXPECT_FALSE(existsNative(folder.file("tree/3")));
    EXPECT_FALSE(existsNative(folder.file("tree/link")));
    EXPECT_EQ(readFileBytes(folder.file("outside/precious")), "keep me");
}

// Root reads every folder, so the unreadable one is met as uid 65534.
TEST(LocalFileSystem, UnreadableFolderIsKeptWithItsParentsAndEverythingElseGoes) {
    // Only root can hand the tree to uid 65534 and start the probe as that user.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as uid 65534";
    TempDirectory folder;
    // Lets uid 65534 reach into the temporary folder.
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    buildTree(folder);
    ASSERT_EQ(mkdir(folder.file("tree/a/locked").c_str(), 0755), 0);
    writeFileBytes(folder.file("tree/a/locked/inner"), "x");
    // With -h the links change owner too, so uid 65534 owns every entry and may delete it.
    ASSERT_EQ(runChild({"chown", "-R", "-h", "65534:65534", folder.file("tree")}).status, 0);
    // Mode 0300 allows writing and searching but not reading, so uid 65534 cannot list the folder
    // and opendir fails.
    ASSERT_EQ(chmod(folder.file("tree/a/locked").c_str(), 0300), 0);

    // setpriv runs the probe as uid and gid 65534 with no extra groups; the probe prints the
    // message of the error it catches.
    testing::ChildResult const result = runChild({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                                  CORE_IPC_PROBE, "delete-tree", folder.file("tree")});
    std::string const locked = folder.file("tree/a/locked").substr(1);
    EXPECT_EQ(result.out, "error: Could not list contentns of " + locked + ": listFiles failed, opendir returned nullptr\n")
        << result.err;
    EXPECT_TRUE(existsNative(folder.file("tree/a/locked/inner")));
    EXPECT_FALSE(existsNative(folder.file("tree/a/1")));
    EXPECT_FALSE(existsNative(folder.file("tree/a/b")));
    EXPECT_FALSE(existsNative(folder.file("tree/3")));
    EXPECT_FALSE(existsNative(folder.file("tree/link")));
    EXPECT_EQ(readFileBytes(folder.file("outside/precious")), "keep me");
}

TEST(LocalFileSystem, CollectsOneLinePerFailure) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as uid 65534";
    TempDirectory folder;
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    for (char const* name : {"tree", "tree/x", "tree/y"})
        ASSERT_EQ(mkdir(folder.file(name).c_str(), 0755), 0);
    // No -h is needed here: this tree holds no links.
    ASSERT_EQ(runChild({"chown", "-R", "65534:65534", folder.file("tree")}).status, 0);
    ASSERT_EQ(chmod(folder.file("tree/x").c_str(), 0300), 0);
    ASSERT_EQ(chmod(folder.file("tree/y").c_str(), 0300), 0);
    testing::ChildResult const result = runChild({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                                  CORE_IPC_PROBE, "delete-tree", folder.file("tree")});
    // Both unreadable folders are reported in one message, one line for each. The order follows
    // the listing order, so either order is accepted.
    std::string const prefix = "Could not list contentns of " + folder.path().substr(1) + "/tree/";
    std::string const suffix = ": listFiles failed, opendir returned nullptr";
    std::string const xy = "error: " + prefix + "x" + suffix + "\n" + prefix + "y" + suffix + "\n";
    std::string const yx = "error: " + prefix + "y" + suffix + "\n" + prefix + "x" + suffix + "\n";
    EXPECT_TRUE(result.out == xy || result.out == yx) << result.out;
}

}  // namespace
}  // namespace base::core
