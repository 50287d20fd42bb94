/*
 * Checks how a watcher tree turns inotify events into paths relative to its root. It covers
 * folders moved in, made, deleted and moved out; renames; the write masks; overlapping trees and
 * trees sharing one folder; a folder reached through a link; roots that cannot be watched; and
 * names that are not UTF-8. Each test makes folders in the fixture's temporary directory, builds a
 * tree with watch and changes files. It then pumps events until the expected change is recorded
 * and compares node counts with the kernel's count of watches.
 */
#include "NotificationTest.h"

#include "file_notification/FileSystemWatcher.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace file_notification::testing {
namespace {

using base::core::testing::removeTree;
using base::core::testing::writeFileBytes;

class WatcherTree : public NotificationTest {
protected:
    // The walk runs before the test changes anything, so the first events already find the
    // existing subfolders watched.
    std::unique_ptr<RecordingWatcher> watch(std::string const& relativeRoot, uint32_t mask = EVERY_CHANGE,
                                            bool recursive = true) {
        auto watcher = std::make_unique<RecordingWatcher>(system, path(relativeRoot), mask, recursive);
        watcher->addSubHierarchyWatchers();
        return watcher;
    }
};

TEST_F(WatcherTree, ReportsEntriesByTheirPathBelowTheRoot) {
    makeFolders({"root", "root/a", "root/a/b"});
    auto watcher = watch("root", IN_CREATE);
    // Three nodes, root, a and a/b, each with its own kernel watch.
    EXPECT_EQ(watcher->nodeCount(), 3u);
    EXPECT_EQ(kernelWatches(), 3u);

    makeFile("root/f");
    makeFile("root/a/b/f");
    ASSERT_TRUE(deliverUntilSeen(*watcher, "created a/b/f"));
    // The mask is IN_CREATE alone, so nothing but the two creations is recorded, in the order the
    // files were made.
    EXPECT_EQ(watcher->changes(), (std::vector<std::string>{"created f", "created a/b/f"}));
}

// A folder moved in arrives whole: whatever it holds is there before its watch is.
TEST_F(WatcherTree, AFolderMovedInIsReportedAndWatchedWithItsContentsOnlyWhenRecursive) {
    for (bool recursive : {true, false}) {
        SCOPED_TRACE(recursive ? "recursive" : "not recursive");
        makeFolders({"root", "outside", "outside/x", "outside/x/y"});
        auto watcher = watch("root", EVERY_CHANGE, recursive);
        ASSERT_EQ(rename(path("outside/x").c_str(), path("root/x").c_str()), 0);
        ASSERT_TRUE(deliverUntilSeen(*watcher, "created x"));
        // Recursive: root, x and x/y, 3 watches. Otherwise only the root is watched, and x/y/f
        // goes unreported.
        EXPECT_EQ(kernelWatches(), recursive ? 3u : 1u);
        EXPECT_EQ(watcher->nodeCount(), recursive ? 3u : 1u);

        makeFile("root/x/y/f");
        ASSERT_TRUE(deliverPending(*watcher));
        EXPECT_EQ(watcher->has("created x/y/f"), recursive);
        watcher.reset();
        // Destroying the watcher must release every kernel watch before the next round reuses the
        // same names.
        EXPECT_EQ(kernelWatches(), 0u);
        removeTree(path("root"));
        removeTree(path("outside"));
    }
}

TEST_F(WatcherTree, AFolderMadeInARecursiveTreeIsWatched) {
    makeFolders({"root"});
    auto watcher = watch("root");
    makeFolders({"root/n"});
    ASSERT_TRUE(deliverUntilSeen(*watcher, "created n"));
    EXPECT_EQ(kernelWatches(), 2u);
    makeFile("root/n/f");
    EXPECT_TRUE(deliverUntilSeen(*watcher, "created n/f"));
}

TEST_F(WatcherTree, AFolderDeletedOrMovedOutTakesItsNodesAndWatches) {
    struct Case {
        char const* name;
        void (*remove)(WatcherTree const&);
    };
    Case const cases[] = {
        {"deleted", [](WatcherTree const& t) { removeTree(t.path("root/a")); }},
        {"moved out", [](WatcherTree const& t) { rename(t.path("root/a").c_str(), t.path("away").c_str()); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        makeFolders({"root", "root/a", "root/a/b", "root/a/b/c"});
        auto watcher = watch("root");
        // Four watches: root, a, a/b and a/b/c.
        ASSERT_EQ(kernelWatches(), 4u);
        c.remove(*this);
        ASSERT_TRUE(deliverUntilSeen(*watcher, "deleted a"));
        // The whole subtree of a goes with it, by either route, leaving only the root node and its
        // watch.
        EXPECT_EQ(watcher->nodeCount(), 1u);
        EXPECT_EQ(kernelWatches(), 1u);
        // The name comes back as a new folder: watched afresh, reported under the same path.
        makeFolders({"root/a"});
        ASSERT_TRUE(deliverUntilSeen(*watcher, "created a"));
        EXPECT_EQ(kernelWatches(), 2u);
        watcher.reset();
        removeTree(path("root"));
        removeTree(path("away"));
    }
}

TEST_F(WatcherTree, ARenameIsADeletionThenACreation) {
    makeFolders({"root"});
    makeFile("root/old");
    auto watcher = watch("root");
    ASSERT_EQ(rename(path("root/old").c_str(), path("root/new").c_str()), 0);
    ASSERT_TRUE(deliverUntilSeen(*watcher, "created new"));
    // Within one folder the kernel sends IN_MOVED_FROM then IN_MOVED_TO, reported as a deletion of
    // the old name and then a creation of the new one.
    EXPECT_EQ(watcher->changes(), (std::vector<std::string>{"deleted old", "created new"}));
}

TEST_F(WatcherTree, WritingReportsEveryModificationAndEveryCloseAfterWriting) {
    struct Case {
        char const* name;
        uint32_t mask;
        size_t reports;  // for two writes through one descriptor, then its close
    };
    // A marker between the writes keeps the kernel from merging their two identical events.
    Case const cases[] = {
        {"modified", IN_MODIFY, 2},
        {"closed after writing", IN_CLOSE_WRITE, 1},
        {"both", IN_MODIFY | IN_CLOSE_WRITE, 3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        makeFolders({"root"});
        // IN_CREATE is added so that the marker files of deliverPending are reported and can end
        // each wait.
        auto watcher = watch("root", c.mask | IN_CREATE);
        int const fd = open(path("root/f").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "a", 1), 1);
        ASSERT_TRUE(deliverPending(*watcher));
        ASSERT_EQ(write(fd, "b", 1), 1);
        ASSERT_TRUE(deliverPending(*watcher));
        close(fd);
        ASSERT_TRUE(deliverPending(*watcher));
        // Modifications and closes after writing are both reported as modified. With both bits
        // set, the 2 writes plus the 1 close give 3 reports.
        EXPECT_EQ(watcher->countOf("modified f"), c.reports);
        watcher.reset();
        removeTree(path("root"));
    }
}

// Overlapping trees hold one kernel watch per folder; whichever goes first, the other keeps
// reporting.
TEST_F(WatcherTree, OverlappingTreesShareWatchesAndOutliveEachOther) {
    for (bool outerFirst : {true, false}) {
        SCOPED_TRACE(outerFirst ? "outer tree destroyed first" : "inner tree destroyed first");
        makeFolders({"root", "root/s", "root/s/t"});
        auto outer = watch("root");
        auto inner = watch("root/s");
        // Three watches, not 5: root/s and root/s/t each hold one kernel watch shared by both
        // trees.
        EXPECT_EQ(kernelWatches(), 3u);

        makeFile("root/s/t/f");
        ASSERT_TRUE(deliverUntil([&] { return outer->has("created s/t/f") && inner->has("created t/f"); }));

        std::unique_ptr<RecordingWatcher>& first = outerFirst ? outer : inner;
        std::unique_ptr<RecordingWatcher>& second = outerFirst ? inner : outer;
        // Paths are relative to each tree's own root, so the same file is t/g to the inner tree
        // and s/t/g to the outer one.
        std::string const secondPrefix = outerFirst ? "t/" : "s/t/";
        first.reset();
        // Destroying the outer tree first leaves s and s/t, 2 watches, for the inner tree.
        // Destroying the inner tree first leaves all 3, which the outer tree still needs.
        EXPECT_EQ(kernelWatches(), outerFirst ? 2u : 3u);
        makeFile("root/s/t/g");
        EXPECT_TRUE(deliverUntilSeen(*second, "created " + secondPrefix + "g"));
        second.reset();
        EXPECT_EQ(kernelWatches(), 0u);
        removeTree(path("root"));
    }
}

// The kernel merges the masks of trees on one folder; each tree still hears only what it asked for.
TEST_F(WatcherTree, TreesOnOneFolderHearOnlyTheChangesTheyAskedFor) {
    makeFolders({"root"});
    auto creations = watch("root", IN_CREATE);
    auto modifications = watch("root", IN_MODIFY);
    // One kernel watch on root carries both masks.
    EXPECT_EQ(kernelWatches(), 1u);
    writeFileBytes(path("root/f"), "data");
    ASSERT_TRUE(deliverUntil([&] { return creations->has("created f") && modifications->has("modified f"); }));
    ASSERT_TRUE(deliverPending(*creations));
    // The creations tree hears the file and its marker, but none of the modifications that writing
    // the data caused.
    EXPECT_EQ(creations->changes(), (std::vector<std::string>{"created f", "created marker1"}));
    for (std::string const& change : modifications->changes())
        EXPECT_EQ(change, "modified f");
}

TEST_F(WatcherTree, AFolderReachedTwiceIsReportedUnderBothNamesUntilTheLinkGoes) {
    makeFolders({"root", "root/a"});
    makeLink(path("root/a"), "root/l");
    auto watcher = watch("root");
    // Three nodes (root, a, and l reached through the link) but only two kernel watches, since a
    // and l are the same folder.
    EXPECT_EQ(watcher->nodeCount(), 3u);
    EXPECT_EQ(kernelWatches(), 2u);

    makeFile("root/a/f");
    ASSERT_TRUE(deliverUntil([&] { return watcher->has("created a/f") && watcher->has("created l/f"); }));

    ASSERT_EQ(unlink(path("root/l").c_str()), 0);
    ASSERT_TRUE(deliverUntilSeen(*watcher, "deleted l"));
    // The l node goes with the link; a keeps its watch, so the kernel count stays at 2.
    EXPECT_EQ(watcher->nodeCount(), 2u);
    EXPECT_EQ(kernelWatches(), 2u);
    makeFile("root/a/g");
    ASSERT_TRUE(deliverUntilSeen(*watcher, "created a/g"));
    // Draining to a marker after g makes sure that any l/g report would already have been
    // recorded.
    ASSERT_TRUE(deliverPending(*watcher));
    EXPECT_FALSE(watcher->has("created l/g"));
}

TEST_F(WatcherTree, ARootThatCannotBeWatchedGivesATreeThatReportsNothing) {
    makeFolders({"root"});
    makeFile("file");
    struct Case {
        char const* name;
        char const* root;
        uint32_t mask;
    };
    Case const cases[] = {
        {"missing", "missing", EVERY_CHANGE},
        {"a file", "file", EVERY_CHANGE},
        {"no event asked for", "root", 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto watcher = watch(c.root, c.mask);
        // A missing path, a plain file and an empty mask each leave the tree without a root and
        // add no kernel watch.
        EXPECT_EQ(watcher->getRoot(), nullptr);
        EXPECT_EQ(kernelWatches(), 0u);
    }
}

// Names are bytes to the kernel; ones that are no UTF-8 are still watched by their bytes and
// reported with U+FFFD in place of each broken byte.
TEST_F(WatcherTree, NamesThatAreNoUtf8AreWatchedAndReported) {
    makeFolders({"root", "root/bad\xFE", "root/bad\xFE/in"});
    auto watcher = watch("root");
    EXPECT_EQ(kernelWatches(), 3u);
    makeFile("root/\xFF.txt");
    makeFile("root/bad\xFE/in/f");
    // The broken byte is replaced in the folder's own name and so in reports from inside that
    // folder too.
    ASSERT_TRUE(deliverUntil([&] { return watcher->has("created bad\xEF\xBF\xBD/in/f"); }));
    EXPECT_TRUE(watcher->has("created \xEF\xBF\xBD.txt"));
}

}  // namespace
}  // namespace file_notification::testing
