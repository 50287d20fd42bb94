/*
 * Checks that a recursive tree keeps its nodes in step with the folders under it even when its
 * mask asks only for IN_CREATE. The folders are deleted and remade, moved out, or made while the
 * event queue overflows. watch builds the tree and walks it before any change is made. The test
 * thread then pumps events with deliverUntilSeen, deliverPending or deliverUntil, and compares
 * nodePaths and kernelWatches with the folders left on disk.
 */
#include "NotificationTest.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace file_notification::testing {
namespace {

using base::core::testing::removeTree;

// A tree holds its folders as they are, whatever its owner asked to hear of.
class TreeUpkeep : public NotificationTest {
protected:
    std::unique_ptr<RecordingWatcher> watch(uint32_t mask) {
        auto watcher = std::make_unique<RecordingWatcher>(system, path("root"), mask, true);
        watcher->addSubHierarchyWatchers();
        return watcher;
    }
};

TEST_F(TreeUpkeep, FoldersDeletedAndMadeAgainOrMovedOutAreFollowedWhenOnlyCreationsAreHeard) {
    makeFolders({"root", "root/a", "root/y", "outside"});
    auto watcher = watch(IN_CREATE);
    // Three watches: root, a and y; outside is not below root.
    ASSERT_EQ(kernelWatches(), 3u);

    ASSERT_EQ(rmdir(path("root/a").c_str()), 0);
    makeFolders({"root/a"});
    ASSERT_TRUE(deliverUntilSeen(*watcher, "created a"));
    makeFile("root/a/f");
    EXPECT_TRUE(deliverUntilSeen(*watcher, "created a/f"));

    // y leaves root, so its node and watch must go, and a file made under its new place must not
    // be reported.
    ASSERT_EQ(rename(path("root/y").c_str(), path("outside/y").c_str()), 0);
    makeFile("outside/y/elsewhere");
    ASSERT_TRUE(deliverPending(*watcher));
    EXPECT_FALSE(watcher->has("created y/elsewhere"));
    // Only a is left under the root, so 2 kernel watches remain: root and a.
    EXPECT_EQ(watcher->nodePaths(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(kernelWatches(), 2u);
    // Deletions and moves keep the tree, but the owner hears only of creations.
    EXPECT_EQ(watcher->changes(), (std::vector<std::string>{"created a", "created a/f", "created marker1"}));
}

TEST_F(TreeUpkeep, FoldersMadeWhileTheQueueOverflowedAreWatchedAfterwards) {
    makeFolders({"root", "root/kept", "root/again", "root/gone"});
    auto watcher = watch(IN_CREATE);
    // The reader waits while more events come than the kernel queues (16384 by default).
    for (int i = 0; i < 17000; ++i)
        makeFile("root/kept/" + std::to_string(i));
    // These folder changes happen while the queue is past its limit. After the overflow the tree
    // is expected to end with again, kept, late and late/inner, and without gone.
    ASSERT_EQ(rmdir(path("root/again").c_str()), 0);
    ASSERT_EQ(rmdir(path("root/gone").c_str()), 0);
    makeFolders({"root/again", "root/late", "root/late/inner"});

    ASSERT_TRUE(deliverUntil([&] {
        return watcher->nodePaths() == std::vector<std::string>{"again", "kept", "late", "late/inner"};
    })) << ::testing::PrintToString(watcher->nodePaths());
    makeFile("root/late/inner/f");
    makeFile("root/again/f");
    // New files deep in late and in the remade again prove that those nodes carry live watches,
    // not just entries in the tree.
    EXPECT_TRUE(deliverUntil([&] { return watcher->has("created late/inner/f") && watcher->has("created again/f"); }));
    // Five watches: root, again, kept, late and late/inner.
    EXPECT_EQ(kernelWatches(), 5u);
}

}  // namespace
}  // namespace file_notification::testing
