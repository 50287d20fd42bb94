#include "NotificationTest.h"
#include "ReaderThread.h"

#include "WaitFor.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace file_notification::testing {
namespace {

using base::core::testing::removeTree;
using base::core::testing::waitFor;

class WalkRace : public NotificationTest {
protected:
    // root/i/j/k for i, j, k below width.
    void makeTree(int width) {
        makeFolders({"root"});
        for (int i = 0; i < width; ++i) {
            std::string const a = "root/" + std::to_string(i);
            mkdir(path(a).c_str(), 0755);
            for (int j = 0; j < width; ++j) {
                std::string const b = a + "/" + std::to_string(j);
                mkdir(path(b).c_str(), 0755);
                for (int k = 0; k < width; ++k)
                    mkdir(path(b + "/" + std::to_string(k)).c_str(), 0755);
            }
        }
    }
};

// The walk of one thread, the deletions and moves of another and the reader's removal of their
// nodes meet on the same nodes: whatever the order, the tree ends as the folders left, the kernel
// holds one watch per node (a walk still inside a folder that was moved out and made anew under
// the same path adds nothing to the old node), and destroying the tree while the reader runs
// leaves no watch.
TEST_F(WalkRace, AWalkRacingDeletionsAndMovesLeavesTheTreeAndTheKernelAgreeing) {
    constexpr int WIDTH = 4;
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        makeTree(WIDTH);
        makeFolders({"away"});
        auto watcher = std::make_unique<RecordingWatcher>(system, path("root"), EVERY_CHANGE, true);
        {
            ReaderThread reader(system);
            std::thread walker([&] { watcher->addSubHierarchyWatchers(); });
            // Into the walk, so that folders go while it is inside them.
            waitFor([&] { return kernelWatches() >= 3; });
            for (int i = 0; i < WIDTH; ++i) {
                std::string const sub = std::to_string((i + round) % WIDTH);
                if (i % 2) {
                    removeTree(path("root/" + sub));
                } else {
                    rename(path("root/" + sub).c_str(), path("away/" + sub).c_str());
                    mkdir(path("root/" + sub).c_str(), 0755);
                    mkdir(path("root/" + sub + "/0").c_str(), 0755);
                }
            }
            walker.join();
            size_t const expected = 1 + WIDTH;  // the root, and two nodes for each folder made anew
            EXPECT_TRUE(waitFor([&] { return watcher->nodeCount() == expected && kernelWatches() == expected; }))
                << watcher->nodeCount() << " nodes, " << kernelWatches() << " kernel watches";
            // Each change is reported once: no node the walk kept working on is left to report too.
            for (int i = 0; i < WIDTH; i += 2)
                makeFile("root/" + std::to_string((i + round) % WIDTH) + "/0/f");
            makeFolders({"root/late"});
            EXPECT_TRUE(waitFor([&] { return watcher->nodeCount() == expected + 1 && kernelWatches() == expected + 1; }));
            EXPECT_TRUE(waitFor([&] { return watcher->has("created late"); }));
            for (int i = 0; i < WIDTH; i += 2)
                EXPECT_EQ(watcher->countOf("created " + std::to_string((i + round) % WIDTH) + "/0/f"), 1u);
            watcher.reset();
            EXPECT_EQ(kernelWatches(), 0u);
        }
        removeTree(path("root"));
        removeTree(path("away"));
    }
}

// Folders made while the walk runs are watched once, whether the walk or the reader finds them.
TEST_F(WalkRace, FoldersMadeDuringTheWalkGetOneNodeEach) {
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        makeTree(3);
        RecordingWatcher watcher(system, path("root"), EVERY_CHANGE, true);
        ReaderThread reader(system);
        std::thread walker([&] { watcher.addSubHierarchyWatchers(); });
        for (int i = 0; i < 3; ++i)
            mkdir(path("root/" + std::to_string(i) + "/new").c_str(), 0755);
        walker.join();
        size_t const expected = 1 + 3 + 9 + 27 + 3;
        EXPECT_TRUE(waitFor([&] { return watcher.nodeCount() == expected && kernelWatches() == expected; }))
            << watcher.nodeCount() << " nodes, " << kernelWatches() << " kernel watches";
        removeTree(path("root"));
        EXPECT_TRUE(waitFor([&] { return watcher.nodeCount() == 1; }));
    }
}

}  // namespace
}  // namespace file_notification::testing
