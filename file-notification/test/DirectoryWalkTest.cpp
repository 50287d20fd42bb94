/*
 * Tests the walk that gives subfolders of a watched root their nodes. The cases cover which
 * folders get a node, how symbolic links are followed or skipped, resolving relative links from
 * the folder holding them, walking very deep trees on a small stack, stopping the walk, and how
 * resolveLinks ends chains. Most cases compare the node paths a RecordingWatcher lists with the
 * kernel's watch count. Each case removes its folders so the next one starts with no watches.
 */
#include "NotificationTest.h"

#include "file_notification/DirectoryWalk.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace file_notification::testing {
namespace {

using base::core::testing::removeTree;
using Paths = std::vector<std::string>;

// Runs body on a thread with a stack as small as a Java thread's may be.
void runOnSmallStack(std::function<void()> body) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer pthread_create needs; the
    // std::function is passed by address and called through it.
    auto run = [](void* argument) -> void* {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    // If creation fails, the assertion returns from the helper and body never runs.
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &body), 0);
    pthread_attr_destroy(&attributes);
    // Joining before returning keeps body, a local passed by address, alive for the whole run.
    pthread_join(thread, nullptr);
}

class DirectoryWalk : public NotificationTest {
protected:
    // The root's own node is not among nodePaths, so a root with no subfolders lists nothing.
    std::unique_ptr<RecordingWatcher> watchTree(std::string const& relativeRoot) {
        auto watcher = std::make_unique<RecordingWatcher>(system, path(relativeRoot), EVERY_CHANGE, true);
        watcher->addSubHierarchyWatchers();
        return watcher;
    }
    // The folders the nodes watch, each once.
    size_t distinctFolders(RecordingWatcher const& watcher) const {
        std::set<int> wds;
        // std::function rather than a plain lambda so the walk can call itself. The set counts a
        // wd shared by two nodes once, which makes the result comparable with kernelWatches.
        std::function<void(DirectoryWatcher&)> collect = [&](DirectoryWatcher& node) {
            wds.insert(node.getWd());
            for (auto const& child : node.getChildren())
                collect(*child);
        };
        collect(*watcher.getRoot());
        return wds.size();
    }
};

TEST_F(DirectoryWalk, FoldersHoldingOnlyFilesAddNoNode) {
    makeFolders({"root"});
    makeFile("root/a");
    makeFile("root/b");
    auto watcher = watchTree("root");
    EXPECT_EQ(watcher->nodePaths(), Paths{});
    // The single kernel watch is the root's own.
    EXPECT_EQ(kernelWatches(), 1u);
}

TEST_F(DirectoryWalk, HiddenEntriesAreWalkedLikeAllOthers) {
    makeFolders({"root", "root/.hidden", "root/.hidden/..x", "root/..."});
    auto watcher = watchTree("root");
    // Names made only of dots, or starting with them, are not mistaken for the . and .. entries.
    EXPECT_EQ(watcher->nodePaths(), (Paths{"...", ".hidden", ".hidden/..x"}));
}

// Links are followed to their end; a link that leads back into what is being walked, or above
// itself, is skipped, and every other folder it leads to is watched under the link's name.
TEST_F(DirectoryWalk, FollowsLinksToFoldersOutsideAndSkipsLinksBack) {
    struct Case {
        char const* name;
        std::function<void(DirectoryWalk&)> make;  // links under root, whose folders root/a and outside/x exist
        Paths nodes;
    };
    Case const cases[] = {
        {"to the root", [](DirectoryWalk& t) { t.makeLink(t.path("root"), "root/a/l"); }, {"a"}},
        {"to its own folder", [](DirectoryWalk& t) { t.makeLink(t.path("root/a"), "root/a/l"); }, {"a"}},
        {"to a folder above the root", [](DirectoryWalk& t) { t.makeLink(t.path(""), "root/a/l"); }, {"a"}},
        {"to the top folder", [](DirectoryWalk& t) { t.makeLink("/", "root/a/l"); }, {"a"}},
        {"through a relative text", [](DirectoryWalk& t) { t.makeLink("..", "root/a/l"); }, {"a"}},
        {"to a folder outside", [](DirectoryWalk& t) { t.makeLink(t.path("outside"), "root/l"); },
         {"a", "l", "l/x"}},
        {"relative, counted from the folder holding it",
         [](DirectoryWalk& t) { t.makeLink("../../outside", "root/a/l"); }, {"a", "a/l", "a/l/x"}},
        {"a chain ending in a folder",
         [](DirectoryWalk& t) {
             // c1 leads through b to outside/x. Each link gets a node under its own name, both
             // nodes share one watch, and neither has children because x is empty.
             t.makeLink("b", "root/c1");
             t.makeLink("../outside/x", "root/b");
         },
         {"a", "b", "c1"}},
        {"a chain in a circle",
         [](DirectoryWalk& t) {
             t.makeLink("m2", "root/m1");
             t.makeLink("m1", "root/m2");
         },
         {"a"}},
        {"to itself", [](DirectoryWalk& t) { t.makeLink("self", "root/self"); }, {"a"}},
        {"dangling", [](DirectoryWalk& t) { t.makeLink("nothing", "root/l"); }, {"a"}},
        {"to a file", [](DirectoryWalk& t) { t.makeFile("root/f"); t.makeLink("f", "root/l"); }, {"a"}},
        {"from outside back to the root",
         [](DirectoryWalk& t) {
             t.makeLink(t.path("outside"), "root/l");
             // The link back leads into the root being walked, so it is skipped and outside/x
             // keeps only the node l/x.
             t.makeLink(t.path("root"), "outside/x/back");
         },
         {"a", "l", "l/x"}},
        {"from outside to a folder of the tree, which is then reached twice",
         [](DirectoryWalk& t) {
             t.makeLink(t.path("outside"), "root/l");
             // root/a is reached both as a and as l/x/again: two nodes on one wd, counted once by
             // distinctFolders.
             t.makeLink(t.path("root/a"), "outside/x/again");
         },
         {"a", "l", "l/x", "l/x/again"}},
        {"two folders outside linking to each other",
         [](DirectoryWalk& t) {
             t.makeFolders({"other"});
             t.makeLink(t.path("outside"), "root/l");
             // Within this walk outside is reached through l, so other/to-outside leads back to it
             // and is skipped, while other gets its node as l/to-other.
             t.makeLink(t.path("other"), "outside/to-other");
             t.makeLink(t.path("outside"), "other/to-outside");
         },
         {"a", "l", "l/to-other", "l/x"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        makeFolders({"root", "root/a", "outside", "outside/x"});
        c.make(*this);
        auto watcher = watchTree("root");
        EXPECT_EQ(watcher->nodePaths(), c.nodes);
        // Nodes can outnumber watches when a folder is reached twice; equality with the distinct
        // wds shows that no watch is missing or left over.
        EXPECT_EQ(kernelWatches(), distinctFolders(*watcher));
        watcher.reset();
        // Dropping the watcher must also remove the watches on folders outside root that links
        // reached.
        EXPECT_EQ(kernelWatches(), 0u);
        removeTree(path("root"));
        removeTree(path("outside"));
        removeTree(path("other"));
    }
}

TEST_F(DirectoryWalk, ARelativeLinkDoesNotDependOnTheWorkingFolder) {
    // From the working folder, the same text would lead to the empty elsewhere/outside.
    makeFolders({"root", "root/a", "elsewhere", "elsewhere/in", "elsewhere/outside", "outside", "outside/x"});
    makeLink("../outside", "root/l");
    char* const workingFolder = get_current_dir_name();
    // The working folder is put back right after the walk, before any check can end the test.
    ASSERT_EQ(chdir(path("elsewhere/in").c_str()), 0);
    auto watcher = watchTree("root");
    ASSERT_EQ(chdir(workingFolder), 0);
    free(workingFolder);
    EXPECT_EQ(watcher->nodePaths(), (Paths{"a", "l", "l/x"}));
}

// Folders nested deeper than any real tree: the walk's stack does not grow with the depth, on the
// Java thread that asks for the walk and on the reader for a tree moved in.
TEST_F(DirectoryWalk, WalksDeeplyNestedFoldersOnASmallStack) {
    constexpr int DEPTH = 500;
    for (bool movedIn : {false, true}) {
        SCOPED_TRACE(movedIn ? "moved in, walked by the reader" : "walked when asked");
        makeFolders({"root", "outside"});
        std::string folder = path(movedIn ? "outside/x" : "root/x");
        // Level 0 makes x itself and each pass appends /d, giving 500 folders; with root that
        // makes 501 watches.
        for (int level = 0; level < DEPTH; ++level, folder += "/d")
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        std::unique_ptr<RecordingWatcher> watcher;
        runOnSmallStack([&] {
            watcher = watchTree("root");
            if (movedIn) {
                // Moved in after the walk, the 500 folders must be found by event delivery, run
                // here on the same small stack.
                ASSERT_EQ(rename(path("outside/x").c_str(), path("root/x").c_str()), 0);
                ASSERT_TRUE(deliverUntil([&] { return kernelWatches() == DEPTH + 1u; }));
            }
        });
        EXPECT_EQ(watcher->nodeCount(), DEPTH + 1u);
        EXPECT_EQ(kernelWatches(), DEPTH + 1u);
        watcher.reset();
        removeTree(path("root"));
        removeTree(path("outside"));
    }
}

TEST_F(DirectoryWalk, ALinkToAFolderReportsItsChangesUnderTheLinksName) {
    makeFolders({"root", "outside"});
    makeLink(path("outside"), "root/l");
    auto watcher = watchTree("root");
    makeFile("outside/f");
    // The file made in outside is reported under the link's name, l.
    EXPECT_TRUE(deliverUntilSeen(*watcher, "created l/f"));
}

TEST_F(DirectoryWalk, AStoppedTreeStillWatchesNewFoldersButNothingBelowThem) {
    makeFolders({"root", "root/a", "root/b", "outside", "outside/x", "outside/x/y"});
    RecordingWatcher watcher(system, path("root"), EVERY_CHANGE, true);
    // Stopping before the walk leaves a and b without nodes.
    watcher.stopAddingSubHierarchyWatchers();
    watcher.addSubHierarchyWatchers();
    EXPECT_EQ(watcher.nodePaths(), Paths{});

    ASSERT_EQ(rename(path("outside/x").c_str(), path("root/x").c_str()), 0);
    ASSERT_TRUE(deliverUntilSeen(watcher, "created x"));
    EXPECT_EQ(watcher.nodePaths(), Paths{"x"});
    // Two watches: root and x. The y moved in with x gets none.
    EXPECT_EQ(kernelWatches(), 2u);
}

TEST_F(DirectoryWalk, ResolveLinksEndsChainsAndRefusesCircles) {
    makeFolders({"d"});
    makeLink("d", "one");
    makeLink("one", "two");
    makeLink("loop2", "loop1");
    makeLink("loop1", "loop2");
    std::string target;
    // two leads through one to d, and the full path of d comes back.
    ASSERT_TRUE(resolveLinks(path("two"), target));
    EXPECT_EQ(target, path("d"));
    // A path that is not a link resolves to itself.
    ASSERT_TRUE(resolveLinks(path("d"), target));
    EXPECT_EQ(target, path("d"));
    EXPECT_FALSE(resolveLinks(path("loop1"), target));

    // A chain longer than the kernel follows is refused too.
    for (int i = 0; i < 45; ++i)
        makeLink(i == 0 ? "d" : "chain" + std::to_string(i - 1), "chain" + std::to_string(i));
    // chain30 reaches d after 31 links; chain44 needs 45, more than the kernel's limit of 40.
    EXPECT_TRUE(resolveLinks(path("chain30"), target));
    EXPECT_FALSE(resolveLinks(path("chain44"), target));
}

}  // namespace
}  // namespace file_notification::testing
