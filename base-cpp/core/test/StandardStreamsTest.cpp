/*
 * Checks the process-wide standard streams in two ways: their identity and types in this process,
 * and their behaviour in a child process that runs the probe with a mode argument. For the child,
 * the tests inspect its output, error text and exit status. This shows that lines are flushed when
 * written, that text without a line feed is flushed at exit, that the streams keep working while
 * static destructors run, and that standard input is read line by line.
 */
#include "base/core/StandardStreams.h"
#include "base/core/StdInputStream.h"
#include "base/core/ThreadSafeOutputStream.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace base::core {
namespace {

using testing::ChildProcess;

TEST(StandardStreams, AreProcessWideThreadSafeStreams) {
    EXPECT_EQ(getOut(), getOut());
    EXPECT_NE(getOut(), getError());
    EXPECT_NE(dynamic_cast<ThreadSafeOutputStream*>(getOut()), nullptr);
    EXPECT_NE(dynamic_cast<ThreadSafeOutputStream*>(getError()), nullptr);
    EXPECT_NE(dynamic_cast<StdInputStream*>(getIn()), nullptr);
    EXPECT_EQ(getOut()->getTextEncoding(), TextEncoding::getUTF8());
    // Standard output reports UTF-8 text and big-endian mode.
    EXPECT_EQ(getOut()->getEndianMode(), EndianMode::BIG);
}

TEST(StandardStreams, ALineReachesStandardOutputBeforeTheCallReturns) {
    // The probe writes a line, then waits for the end of its input.
    ChildProcess probe({CORE_IO_PROBE, "line-then-wait"});
    std::string line;
    // The read uses a timeout instead of waiting for the exit, because the probe stays blocked on
    // its input after writing the line. A line read here must have reached the pipe during the
    // write call.
    ASSERT_TRUE(probe.readOutputLine(line, std::chrono::seconds(20)));
    EXPECT_EQ(line, "first line");
    EXPECT_TRUE(probe.finish().exitedWith(0));
}

TEST(StandardStreams, TextWithoutALineFeedIsFlushedAtExit) {
    testing::ChildResult const result = testing::runChild({CORE_IO_PROBE, "partial-then-exit"});
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_EQ(result.out, "no line feed");
}

TEST(StandardStreams, OutliveTheExitOfTheProcess) {
    // A thread still logs while exit runs the static destructors: the streams must still be there.
    for (int run = 0; run < 5; ++run) {
        testing::ChildResult const result = testing::runChild({CORE_IO_PROBE, "log-while-exiting"}, {"logLevel"});
        EXPECT_TRUE(result.exitedWith(0)) << result.status << result.err;
        EXPECT_NE(result.out.find("] still logging 0\n"), std::string::npos);
        EXPECT_EQ(result.err, "");
    }
}

TEST(StandardStreams, ReadsStandardInput) {
    testing::ChildResult const result = testing::runChild({CORE_IO_PROBE, "echo-lines"}, {}, "one\ntwo\n");
    // The probe brackets each line it reads; the final "[]" is the empty read after the last line
    // feed, at the end of the input.
    EXPECT_EQ(result.out, "[one]\n[two]\n[]\n");
}

}  // namespace
}  // namespace base::core
