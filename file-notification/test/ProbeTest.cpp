/*
 * Runs the probe program as a child process and checks the warnings it prints on standard output.
 * One test lowers the inotify watch limit to 6 inside a user namespace over 20 folders; the other
 * forces a queue overflow. Each warning must appear exactly once.
 */
#include "ChildProcess.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <string>

namespace file_notification::testing {
namespace {

using base::core::testing::ChildResult;
using base::core::testing::runChild;
using base::core::testing::TempDirectory;

// Counts the non-overlapping matches of pattern across all of output. The callers' patterns end in
// a newline, so each match is one line.
size_t linesMatching(std::string const& output, std::string const& pattern) {
    std::regex const line(pattern);
    size_t count = 0;
    for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it)
        ++count;
    return count;
}

// The limit is set in a user namespace of the probe's own: the machine's stays as it is.
TEST(WatchLimit, ReachingItIsWarnedOnceAndWatchesWhatFits) {
    // A trial unshare running true tells whether user namespaces are available. Without them the
    // limit cannot be lowered, so the test is skipped.
    if (runChild({"unshare", "-U", "-r", "true"}).status != 0)
        GTEST_SKIP() << "no user namespaces here";
    TempDirectory temp;
    for (int i = 0; i < 20; ++i)
        mkdir(temp.file(std::to_string(i)).c_str(), 0755);
    ChildResult const result =
        runChild({"unshare", "-U", "-r", "sh", "-c",
                  "echo 6 > /proc/sys/user/max_inotify_watches && exec \"$0\" walk \"$1\"", FENDREL_PROBE,
                  temp.path()});
    ASSERT_TRUE(result.exitedWith(0)) << result.err;
    // The root and its 20 subfolders need 21 watches. With room for only 6, the warning is
    // expected on the first refused folder and not on the later ones.
    EXPECT_EQ(linesMatching(result.out, "warning\\] Could not watch folder [^\n]* the limit of inotify watches is "
                                        "reached[^\n]*\n"),
              1u)
        << result.out;
    // Six nodes for six watches: the tree keeps only the folders whose watch succeeded.
    EXPECT_NE(result.out.find("nodes 6 watches 6\n"), std::string::npos) << result.out;
}

TEST(QueueOverflow, IsWarnedOnce) {
    ChildResult const result = runChild({FENDREL_PROBE, "overflow"});
    ASSERT_TRUE(result.exitedWith(0)) << result.err;
    EXPECT_EQ(linesMatching(result.out, "warning\\] The inotify event queue overflowed[^\n]*\n"), 1u) << result.out;
}

}  // namespace
}  // namespace file_notification::testing
