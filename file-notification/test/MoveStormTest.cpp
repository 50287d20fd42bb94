#include "NotificationTest.h"
#include "ReaderThread.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/inotify.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace file_notification::testing {
namespace {

// The folders of a tree as the storm changes them: each folder by number, with its parent, its
// name and the files made in it.
class FolderModel {
public:
    int add(int parent, std::string const& name) {
        mFolders.push_back(Folder{parent, name, {}});
        int const folder = static_cast<int>(mFolders.size()) - 1;
        noteSubtree(folder);
        return folder;
    }
    std::string path(int folder) const {
        if (folder == 0)
            return "";
        std::string const above = path(mFolders[folder].parent);
        return above.empty() ? mFolders[folder].name : above + "/" + mFolders[folder].name;
    }
    std::string entryPath(int folder, std::string const& name) const {
        std::string const above = path(folder);
        return above.empty() ? name : above + "/" + name;
    }
    void addFile(int folder, std::string const& name) {
        mFolders[folder].files.push_back(name);
        mEverThere.insert(entryPath(folder, name));
    }
    void move(int folder, int parent, std::string const& name) {
        mFolders[folder].parent = parent;
        mFolders[folder].name = name;
        noteSubtree(folder);
    }
    int parentOf(int folder) const { return mFolders[folder].parent; }
    std::vector<std::string> const& filesOf(int folder) const { return mFolders[folder].files; }
    // Every path that named an entry at some time.
    std::set<std::string> const& everThere() const { return mEverThere; }

private:
    struct Folder {
        int parent;
        std::string name;
        std::vector<std::string> files;
    };
    void noteSubtree(int folder) {
        mEverThere.insert(path(folder));
        for (std::string const& file : mFolders[folder].files)
            mEverThere.insert(entryPath(folder, file));
        for (size_t other = 1; other < mFolders.size(); ++other) {
            if (mFolders[other].parent == folder)
                noteSubtree(static_cast<int>(other));
        }
    }

    std::vector<Folder> mFolders{Folder{-1, "", {}}};
    std::set<std::string> mEverThere;
};

class MoveStorm : public NotificationTest {
protected:
    void makeModelFolder(int folder) const { makeFolders({("root/" + model.path(folder)).c_str()}); }
    void moveModelFolder(int folder, int parent, std::string const& name) {
        ASSERT_EQ(rename(path("root/" + model.path(folder)).c_str(), path("root/" + model.entryPath(parent, name)).c_str()),
                  0);
        model.move(folder, parent, name);
    }

    FolderModel model;
};

// Files are made, folders renamed in place and moved between subtrees, and new folders made,
// with the reader beside or only after all of it: then it meets each event long after the
// folders moved on. Every file must be reported where it was made, and nothing under a path
// that never was.
class MoveStormOfReader : public MoveStorm, public ::testing::WithParamInterface<bool> {};

TEST_P(MoveStormOfReader, EveryFileIsReportedWhereItWasMadeAndNoPathIsMadeUp) {
    constexpr int SUBTREES = 4, FOLDERS = 4, OPERATIONS = 4000;
    bool const readerBeside = GetParam();
    makeFolders({"root"});
    std::vector<int> subtrees, folders, inner;
    for (int s = 0; s < SUBTREES; ++s) {
        subtrees.push_back(model.add(0, "s" + std::to_string(s)));
        makeModelFolder(subtrees.back());
        for (int d = 0; d < FOLDERS; ++d) {
            folders.push_back(model.add(subtrees.back(), "d" + std::to_string(d)));
            makeModelFolder(folders.back());
            inner.push_back(model.add(folders.back(), "e"));
            makeModelFolder(inner.back());
        }
    }
    RecordingWatcher watcher(system, path("root"), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO, true);
    watcher.addSubHierarchyWatchers();

    std::unique_ptr<ReaderThread> reader;
    if (readerBeside)
        reader = std::make_unique<ReaderThread>(system);
    std::mt19937 random(20261216);
    auto pick = [&](std::vector<int> const& from) { return from[random() % from.size()]; };
    auto anyFolder = [&] { return random() % 2 ? pick(folders) : pick(inner); };
    std::vector<std::string> made;  // where each file was made
    for (int op = 0; op < OPERATIONS; ++op) {
        std::string const unique = std::to_string(op);
        unsigned const kind = random() % 20;
        if (kind < 12) {
            int const folder = anyFolder();
            std::string const name = "f" + unique;
            made.push_back(model.entryPath(folder, name));
            makeFile("root/" + made.back());
            model.addFile(folder, name);
        } else if (kind < 15) {
            int const folder = anyFolder();
            moveModelFolder(folder, model.parentOf(folder), "r" + unique);
        } else if (kind < 19) {  // a folder to another subtree, or an inner one to another folder
            bool const whole = random() % 2;
            moveModelFolder(whole ? pick(folders) : pick(inner), whole ? pick(subtrees) : pick(folders), "m" + unique);
        } else {
            makeModelFolder(model.add(pick(folders), "n" + unique));
        }
    }
    reader.reset();
    ASSERT_TRUE(deliverPending(watcher));

    std::set<std::string> reported;
    for (std::string const& change : watcher.changes()) {
        if (change.rfind("created ", 0) == 0 && change.rfind("created marker", 0) != 0)
            reported.insert(change.substr(8));
    }
    std::vector<std::string> missing, madeUp;
    for (std::string const& file : made) {
        if (!reported.count(file))
            missing.push_back(file);
    }
    for (std::string const& path : reported) {
        if (!model.everThere().count(path))
            madeUp.push_back(path);
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << made.size() << " files not reported, e.g. "
                                 << missing.front();
    EXPECT_TRUE(madeUp.empty()) << madeUp.size() << " reported paths never were, e.g. " << madeUp.front();
}

INSTANTIATE_TEST_SUITE_P(Reader, MoveStormOfReader, ::testing::Values(false, true),
                         [](auto const& info) { return info.param ? "Beside" : "Late"; });

// A walk that gets to a folder before the folder's move is delivered: the events queued before
// the move are reported where the folder was, those after it where it went, each once.
TEST_F(MoveStorm, AFolderFoundByAWalkBeforeItsMoveIsDeliveredHasOneNode) {
    makeFolders({"root", "root/a", "root/a/x"});
    RecordingWatcher watcher(system, path("root"), EVERY_CHANGE, true);
    watcher.addSubHierarchyWatchers();
    makeFolders({"root/c"});  // its walk, delivered first, finds x moved in
    makeFile("root/a/x/g");
    ASSERT_EQ(rename(path("root/a/x/g").c_str(), path("root/a/x/h").c_str()), 0);
    ASSERT_EQ(rename(path("root/a/x").c_str(), path("root/c/x").c_str()), 0);
    makeFile("root/c/x/f");
    ASSERT_TRUE(deliverPending(watcher));
    EXPECT_EQ(watcher.countOf("created a/x/g"), 1u);
    EXPECT_EQ(watcher.countOf("created a/x/h"), 1u);
    EXPECT_FALSE(watcher.has("created c/x/g"));
    EXPECT_FALSE(watcher.has("created c/x/h"));
    EXPECT_EQ(watcher.countOf("created c/x/f"), 1u);
    EXPECT_FALSE(watcher.has("created a/x/f"));
    EXPECT_EQ(watcher.nodePaths(), (std::vector<std::string>{"a", "c", "c/x"}));
    EXPECT_EQ(kernelWatches(), 4u);
}

// The folder n is made in x, and x moves on before the reader gets to n: n is not where x's node
// says, and is found once x's move is delivered.
TEST_F(MoveStorm, AFolderMadeInAFolderThatMovesOnBeforeItIsDeliveredIsWatched) {
    makeFolders({"root", "root/x", "root/b"});
    RecordingWatcher watcher(system, path("root"), IN_CREATE, true);
    watcher.addSubHierarchyWatchers();
    makeFolders({"root/x/n"});
    ASSERT_EQ(rename(path("root/x").c_str(), path("root/b/x").c_str()), 0);
    ASSERT_TRUE(deliverPending(watcher));
    EXPECT_EQ(watcher.nodePaths(), (std::vector<std::string>{"b", "b/x", "b/x/n"}));
    makeFile("root/b/x/n/f");
    EXPECT_TRUE(deliverUntilSeen(watcher, "created b/x/n/f"));
}

}  // namespace
}  // namespace file_notification::testing
