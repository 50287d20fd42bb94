/*
 * Tests how a process sets up and cleans its folder of marker files for named POSIX semaphores and
 * shared memory. Most tests run the CORE_IPC_PROBE helper as a child with chosen folder variables
 * and read its "KEY value" output lines through probeLine. Others create real semaphores, shared
 * memory objects and "sem-" or "shm-" markers in a temporary folder, then check what
 * cleanUpSharedPosixResources unlinks and what it leaves. A root-only fixture acts as two other
 * users to check that a prepared or swapped per-user folder under /dev/shm is refused and the
 * user's own files stay intact.
 */
#include "base/core/PosixResources.h"

#include "ChildProcess.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace base::core {
namespace {

using testing::ChildProcess;
using testing::ChildResult;
using testing::TempDirectory;
using testing::existsNative;
using testing::readFileBytes;
using testing::removeTree;
using testing::runChild;
using testing::writeFileBytes;

// A name no other test run uses.
std::string uniqueName(std::string const& stem) {
    // Joins the process id with a steady-clock reading taken as a bounded remainder, so concurrent
    // runs and repeated calls in one run get different names.
    return stem + "-" + std::to_string(getpid()) + "-"
           + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000007);
}

// The value of the probe's line "KEY value".
std::string probeLine(std::string const& out, std::string const& key) {
    // A key on the first line matches at offset 0; otherwise the match must follow a newline, so a
    // key appearing inside another line's value is not taken.
    std::string::size_type start = out.rfind(key + " ", 0) == 0 ? 0 : out.find("\n" + key + " ");
    if (start == std::string::npos)
        return "(missing)";
    // Steps past the matched newline. For out "folder /x\nparent /x\n" and key "parent", start
    // goes from 9 to 10 and end is 19. The value then starts at 17 and is 2 characters long,
    // giving "/x".
    if (start != 0)
        ++start;
    std::string::size_type const end = out.find('\n', start);
    // With no trailing newline, end is npos and the oversized length makes substr take the rest of
    // the text. A line holding only "KEY " yields "".
    return out.substr(start + key.size() + 1, end - start - key.size() - 1);
}

bool semaphoreExists(std::string const& name) {
    // An oflag of 0 opens only an existing semaphore and never creates one. Closing the handle
    // leaves the name in place.
    sem_t* const opened = sem_open(name.c_str(), 0);
    if (opened == SEM_FAILED)
        return false;
    sem_close(opened);
    return true;
}

// Both folder variables are given by name with no "=value", as the tests pass them whenever the
// child must see neither an imposed nor an inherited folder.
std::vector<std::string> const kNoFolderVariables{"VEXMAR_PROCESS_POSIX_RESOURCE_FOLDER",
                                                  "VEXMAR_PARENT_PROCESS_POSIX_RESOURCE_FOLDER"};

// The child runs before the root check, because the expected path spells out the user name root.
TEST(PosixResources, DefaultFolderIsPerUserUnderDevShm) {
    std::string const id = uniqueName("core-test");
    ChildResult const result = runChild({CORE_IPC_PROBE, "init-resources", id}, kNoFolderVariables);
    std::string const folder = "/dev/shm/vexmar-posix-root/" + id;
    if (geteuid() != 0)
        GTEST_SKIP() << "the expected folder names the root user";
    EXPECT_EQ(probeLine(result.out, "folder"), folder) << result.out;
    EXPECT_EQ(probeLine(result.out, "parent"), folder);
    EXPECT_EQ(probeLine(result.out, "own"), "(unset)");
    struct stat status;
    // lstat does not follow links, so this proves the per-user folder is a real directory with
    // mode 0700 and not a link to one.
    ASSERT_EQ(lstat("/dev/shm/vexmar-posix-root", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // Removes only the process folder; the per-user folder is left for later runs.
    removeTree(folder);
}

// With only the parent variable set, the folder is the parent's path plus the id. The same path is
// reported as "parent", which is the folder handed on to this process's own children.
TEST(PosixResources, ChildFolderNestsInTheParentsAndAnImposedOneIsKept) {
    TempDirectory parent;
    ChildResult const nested =
        runChild({CORE_IPC_PROBE, "init-resources", "scanner"},
                 {"VEXMAR_PROCESS_POSIX_RESOURCE_FOLDER", "VEXMAR_PARENT_PROCESS_POSIX_RESOURCE_FOLDER=" + parent.path()});
    EXPECT_EQ(probeLine(nested.out, "folder"), parent.file("scanner")) << nested.out;
    EXPECT_EQ(probeLine(nested.out, "parent"), parent.file("scanner"));
    EXPECT_TRUE(existsNative(parent.file("scanner")));

    // An empty "sem-" file looks like a marker. It surviving init shows that an imposed folder is
    // used as given, without being cleaned at start.
    writeFileBytes(parent.file("sem-kept"), "");
    ChildResult const imposed =
        runChild({CORE_IPC_PROBE, "init-resources", "ignored"}, {"VEXMAR_PROCESS_POSIX_RESOURCE_FOLDER=" + parent.path()});
    EXPECT_EQ(probeLine(imposed.out, "folder"), parent.path());
    EXPECT_EQ(probeLine(imposed.out, "parent"), parent.path());
    EXPECT_EQ(probeLine(imposed.out, "own"), "(unset)");
    EXPECT_TRUE(existsNative(parent.file("sem-kept")));
    // With the own variable set, the id argument plays no part and no sub-folder of that name is
    // made.
    EXPECT_FALSE(existsNative(parent.file("ignored")));
}

TEST(PosixResources, IdMustBeOneComponent) {
    TempDirectory parent;
    // Covers a path separator, both dot names, the empty id and an upward path. Each must be
    // refused with exactly one error line and nothing else printed.
    for (std::string const id : {"a/b", "..", ".", "", "../../etc"}) {
        SCOPED_TRACE(id);
        ChildResult const result = runChild({CORE_IPC_PROBE, "init-resources", id},
                                            {"VEXMAR_PARENT_PROCESS_POSIX_RESOURCE_FOLDER=" + parent.path()});
        EXPECT_EQ(result.out, "error: Invalid POSIX resource folder id \"" + id + "\"\n");
    }
}

// Creating with O_CREAT and then closing leaves each named object in place until unlinked. Only
// the markers tell the clean-up which names to remove.
TEST(PosixResources, CleanUpRemovesNamedResourcesMarkersAndSubFolders) {
    TempDirectory folder;
    std::string const abc = uniqueName("core-test-abc");
    std::string const def = uniqueName("core-test-def");
    std::string const ghi = uniqueName("core-test-ghi");
    sem_t* const first = sem_open(("/" + abc).c_str(), O_CREAT, 0600, 0);
    sem_t* const second = sem_open(("/" + ghi).c_str(), O_CREAT, 0600, 0);
    int const memory = shm_open(("/" + def).c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_NE(first, SEM_FAILED);
    ASSERT_NE(second, SEM_FAILED);
    ASSERT_GE(memory, 0);
    sem_close(first);
    sem_close(second);
    close(memory);
    // A marker's name after "sem-" or "shm-" is the object name without its leading slash.
    writeFileBytes(folder.file("sem-" + abc), "");
    writeFileBytes(folder.file("shm-" + def), "");
    writeFileBytes(folder.file("notes.txt"), "stays");
    ASSERT_EQ(mkdir(folder.file("x").c_str(), 0700), 0);
    // A marker inside sub-folder x shows that the clean-up walks into sub-folders.
    writeFileBytes(folder.file("x/sem-" + ghi), "");

    cleanUpSharedPosixResources(String(folder.path().c_str()));

    EXPECT_FALSE(semaphoreExists("/" + abc));
    EXPECT_FALSE(semaphoreExists("/" + ghi));
    // A failing shm_open with no O_CREAT shows the shared memory object was unlinked.
    EXPECT_LT(shm_open(("/" + def).c_str(), O_RDONLY, 0), 0);
    EXPECT_EQ(readFileBytes(folder.file("notes.txt")), "stays");
    EXPECT_FALSE(existsNative(folder.file("sem-" + abc)));
    EXPECT_FALSE(existsNative(folder.file("shm-" + def)));
    // Sub-folder x held only a marker, so it goes. The cleaned folder itself stays.
    EXPECT_FALSE(existsNative(folder.file("x")));
    EXPECT_TRUE(existsNative(folder.path()));
}

TEST(PosixResources, CleanUpLeavesLinksAndWhatTheyPointTo) {
    TempDirectory folder;
    TempDirectory victim;
    ASSERT_EQ(mkdir(victim.file("docs").c_str(), 0700), 0);
    writeFileBytes(victim.file("docs/letter"), "dear");
    writeFileBytes(victim.file("sem-marker"), "");
    // A link to a directory and a link named like a marker. Neither may be followed or removed,
    // and neither target may change.
    ASSERT_EQ(symlink(victim.path().c_str(), folder.file("planted").c_str()), 0);
    ASSERT_EQ(symlink(victim.file("sem-marker").c_str(), folder.file("sem-linked").c_str()), 0);

    cleanUpSharedPosixResources(String(folder.path().c_str()));

    EXPECT_TRUE(existsNative(folder.file("planted")));
    EXPECT_TRUE(existsNative(folder.file("sem-linked")));
    EXPECT_EQ(readFileBytes(victim.file("docs/letter")), "dear");
    EXPECT_TRUE(existsNative(victim.file("sem-marker")));
}

// Clean-up given a folder that is no resource folder (a user's own, by mistake): what the
// tracking never makes stays, however it is named, and a sub-folder goes only when it held
// nothing but markers.
TEST(PosixResources, CleanUpLeavesWhatTheTrackingDidNotMake) {
    // "sem-notes" has content and "shm-fifo" is a FIFO, so neither counts as a marker despite its
    // prefix.
    TempDirectory folder;
    std::string const marked = uniqueName("core-test-marked");
    sem_t* const semaphore = sem_open(("/" + marked).c_str(), O_CREAT, 0600, 0);
    ASSERT_NE(semaphore, SEM_FAILED);
    sem_close(semaphore);
    ASSERT_EQ(mkdir(folder.file("Documents").c_str(), 0700), 0);
    writeFileBytes(folder.file("Documents/letter.txt"), "dear");
    writeFileBytes(folder.file("Documents/sem-" + marked), "");
    writeFileBytes(folder.file("sem-notes"), "not a marker");
    ASSERT_EQ(mkfifo(folder.file("shm-fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.file("process").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(folder.file("process/child").c_str(), 0700), 0);
    // No semaphore of this name exists, so a marker is removed even when its object is already
    // gone. A nest of folders holding only markers goes in full.
    writeFileBytes(folder.file("process/child/sem-" + uniqueName("core-test-gone")), "");

    cleanUpSharedPosixResources(String(folder.path().c_str()));

    EXPECT_FALSE(semaphoreExists("/" + marked));
    EXPECT_FALSE(existsNative(folder.file("Documents/sem-" + marked)));
    EXPECT_EQ(readFileBytes(folder.file("Documents/letter.txt")), "dear");
    EXPECT_EQ(readFileBytes(folder.file("sem-notes")), "not a marker");
    EXPECT_TRUE(existsNative(folder.file("shm-fifo")));
    EXPECT_FALSE(existsNative(folder.file("process")));
}

// Changing into the folder means an empty path resolved against the working directory would reach
// "sub". Its survival shows an empty String cleans nothing.
TEST(PosixResources, EmptyFolderTextCleansNothing) {
    TempDirectory folder;
    ASSERT_EQ(mkdir(folder.file("sub").c_str(), 0700), 0);
    // A null buffer with size 0 makes getcwd allocate the result, which is then released with
    // free.
    char* const old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    cleanUpSharedPosixResources(String());
    EXPECT_EQ(chdir(old), 0);
    free(old);
    EXPECT_TRUE(existsNative(folder.file("sub")));
}

// A process that crashed holding a named semaphore: its parent, and a later process with the same
// id, remove what it left.
TEST(PosixResources, CleanUpAfterAChildKilledWithSigkill) {
    TempDirectory parent;
    std::vector<std::string> const environment{"VEXMAR_PROCESS_POSIX_RESOURCE_FOLDER",
                                               "VEXMAR_PARENT_PROCESS_POSIX_RESOURCE_FOLDER=" + parent.path()};
    std::string folderLine, nameLine;
    {
        ChildProcess holder({CORE_IPC_PROBE, "hold-semaphore", "engine"}, environment);
        ASSERT_TRUE(holder.readOutputLine(folderLine, std::chrono::seconds(10)));
        ASSERT_TRUE(holder.readOutputLine(nameLine, std::chrono::seconds(10)));
        // The holder is killed with SIGKILL when it goes out of scope.
    }
    // The holder prints "folder <path>" then "name <name>". The offsets 7 and 5 strip those
    // prefixes with their spaces.
    std::string const folder = folderLine.substr(7);
    std::string const name = nameLine.substr(5);
    ASSERT_EQ(folder, parent.file("engine"));
    ASSERT_TRUE(semaphoreExists(name));
    // The name starts with "/", which the marker name drops.
    ASSERT_TRUE(existsNative(folder + "/sem-" + name.substr(1)));

    // The parent cleans the dead child's folder. The semaphore and its marker go, the folder
    // stays.
    cleanUpSharedPosixResources(String(folder.c_str()));
    EXPECT_FALSE(semaphoreExists(name));
    EXPECT_FALSE(existsNative(folder + "/sem-" + name.substr(1)));
    EXPECT_TRUE(existsNative(folder));

    // A successor with the same id cleans the folder itself at start.
    {
        ChildProcess holder({CORE_IPC_PROBE, "hold-semaphore", "engine"}, environment);
        ASSERT_TRUE(holder.readOutputLine(folderLine, std::chrono::seconds(10)));
        ASSERT_TRUE(holder.readOutputLine(nameLine, std::chrono::seconds(10)));
    }
    std::string const second = nameLine.substr(5);
    ASSERT_TRUE(semaphoreExists(second));
    // A second holder also dies holding a semaphore. A successor starting with the same id must
    // unlink it while preparing its folder.
    ChildResult const successor = runChild({CORE_IPC_PROBE, "init-resources", "engine"}, environment);
    EXPECT_EQ(probeLine(successor.out, "folder"), folder);
    EXPECT_FALSE(semaphoreExists(second));
}

TEST(PosixResources, OrderlyExitRemovesSemaphoreAndMarker) {
    TempDirectory parent;
    ChildProcess holder({CORE_IPC_PROBE, "hold-semaphore", "engine"},
                        {"VEXMAR_PROCESS_POSIX_RESOURCE_FOLDER", "VEXMAR_PARENT_PROCESS_POSIX_RESOURCE_FOLDER=" + parent.path()});
    std::string folderLine, nameLine;
    ASSERT_TRUE(holder.readOutputLine(folderLine, std::chrono::seconds(10)));
    ASSERT_TRUE(holder.readOutputLine(nameLine, std::chrono::seconds(10)));
    std::string const name = nameLine.substr(5);
    // The newline sent to the holder's input lets it exit normally, and on that exit it removes
    // its semaphore and marker itself.
    EXPECT_TRUE(holder.finish("\n").exitedWith(0));
    EXPECT_FALSE(semaphoreExists(name));
    EXPECT_FALSE(existsNative(parent.file("engine/sem-" + name.substr(1))));
}

// Another local user (uid 65534) prepares the victim's (uid 65533) resource folder before the
// victim starts. The victim must refuse the folder and leave its own files untouched.
class ResourceFolderAttack : public ::testing::Test {
protected:
    // Skips unless root, since setpriv must switch to uids 65534 and 65533. victimHome is made
    // traversable (0755) so uid 65533 can reach its data tree, which then gets a marker-like file
    // and a document owned by 65533.
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to act as two other users";
        user = uniqueName("core-test-victim");
        userFolder = "/dev/shm/vexmar-posix-" + user;
        ASSERT_EQ(chmod(victimHome.path().c_str(), 0755), 0);
        ASSERT_EQ(mkdir(victimHome.file("data").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(victimHome.file("data/engine").c_str(), 0700), 0);
        writeFileBytes(victimHome.file("data/engine/sem-letters"), "");
        ASSERT_EQ(mkdir(victimHome.file("data/engine/docs").c_str(), 0700), 0);
        writeFileBytes(victimHome.file("data/engine/docs/letter"), "dear");
        ASSERT_EQ(runChild({"chown", "-R", "65533:65533", victimHome.file("data")}).status, 0);
    }
    // Removes the per-user folder that the victim's run, or the other user's script, created under
    // /dev/shm.
    void TearDown() override { removeTree(userFolder); }

    // Runs a shell script as uid and gid 65534 with no supplementary groups. A failing script ends
    // the test with its stderr.
    void asAttacker(std::string const& script) {
        ChildResult const result =
            runChild({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c", script});
        ASSERT_TRUE(result.exitedWith(0)) << result.err;
    }
    ChildResult victimStarts() {
        // No password entry for uid 65533: the user name comes from USER.
        return runChild({"setpriv", "--reuid=65533", "--regid=65533", "--clear-groups", CORE_IPC_PROBE,
                         "init-resources", "engine"},
                        {"USER=" + user, "VEXMAR_PROCESS_POSIX_RESOURCE_FOLDER",
                         "VEXMAR_PARENT_PROCESS_POSIX_RESOURCE_FOLDER"});
    }
    // The marker-like file would be deleted and the letter lost if a clean-up reached the victim's
    // data through a link.
    void expectVictimFilesUntouched() {
        EXPECT_TRUE(existsNative(victimHome.file("data/engine/sem-letters")));
        EXPECT_EQ(readFileBytes(victimHome.file("data/engine/docs/letter")), "dear");
    }

    TempDirectory victimHome;
    std::string user;
    std::string userFolder;
};

// A world-writable per-user folder holding a link named like the process folder. The folder line
// is empty and the refusal reason is printed.
TEST_F(ResourceFolderAttack, PlantedWritableFolderWithALinkInsideIsRefused) {
    asAttacker("mkdir -m 0777 " + userFolder + " && ln -s " + victimHome.file("data/engine") + " " + userFolder
               + "/engine");
    ChildResult const result = victimStarts();
    EXPECT_EQ(probeLine(result.out, "folder"), "") << result.out;
    EXPECT_NE(result.out.find("it is not a private directory of this user"), std::string::npos) << result.out;
    expectVictimFilesUntouched();
}

// A per-user folder and process folder owned by uid 65534. Beyond refusing them, the victim must
// not clean them, so the planted marker remains.
TEST_F(ResourceFolderAttack, FolderOwnedByAnotherUserIsRefused) {
    asAttacker("mkdir -m 0755 " + userFolder + " && mkdir -m 0755 " + userFolder + "/engine && touch " + userFolder
               + "/engine/sem-x");
    ChildResult const result = victimStarts();
    EXPECT_EQ(probeLine(result.out, "folder"), "") << result.out;
    EXPECT_TRUE(existsNative(userFolder + "/engine/sem-x"));
}

TEST_F(ResourceFolderAttack, LinkInPlaceOfTheUserFolderIsRefused) {
    asAttacker("ln -s " + victimHome.file("data") + " " + userFolder);
    ChildResult const result = victimStarts();
    EXPECT_EQ(probeLine(result.out, "folder"), "") << result.out;
    expectVictimFilesUntouched();
}

TEST_F(ResourceFolderAttack, LinkSwappedInForTheProcessFolderIsRefused) {
    // The victim's own user folder exists and is private, but its process folder was replaced by
    // a link (as after a swap).
    ChildResult const first = victimStarts();
    // The first run creates the private per-user folder and its empty "engine" folder. rmdir can
    // remove it only because init left it empty.
    ASSERT_EQ(probeLine(first.out, "folder"), userFolder + "/engine") << first.out;
    ASSERT_EQ(runChild({"rmdir", userFolder + "/engine"}).status, 0);
    ASSERT_EQ(symlink(victimHome.file("data/engine").c_str(), (userFolder + "/engine").c_str()), 0);
    ChildResult const result = victimStarts();
    EXPECT_EQ(probeLine(result.out, "folder"), "") << result.out;
    expectVictimFilesUntouched();
}

// Each "/" and space in USER becomes "_" while dots stay. So "/../x y" maps to "_.._x_y", which is
// one path component.
TEST_F(ResourceFolderAttack, UserNameIsReducedToSafeCharacters) {
    ChildResult const result =
        runChild({"setpriv", "--reuid=65533", "--regid=65533", "--clear-groups", CORE_IPC_PROBE, "init-resources",
                  "engine"},
                 {"USER=" + user + "/../x y", "VEXMAR_PROCESS_POSIX_RESOURCE_FOLDER",
                  "VEXMAR_PARENT_PROCESS_POSIX_RESOURCE_FOLDER"});
    std::string const safe = "/dev/shm/vexmar-posix-" + user + "_.._x_y";
    EXPECT_EQ(probeLine(result.out, "folder"), safe + "/engine") << result.out;
    // This folder's name differs from userFolder, so TearDown would not remove it.
    removeTree(safe);
}

}  // namespace
}  // namespace base::core
