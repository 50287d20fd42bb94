/*
 * Tests ThreadSafeOutputStream, which forwards writes to an inner stream under a lock and, with
 * auto-flush on, flushes after each line feed. A RecordingOutputStream logs each inner call, and
 * takeCalls returns only the calls made since the previous take. Further checks confirm that the
 * lock is released when the inner stream throws, and that eight concurrent writers never split one
 * another's lines. StdOutputStream tests cover optional error reporting and ownership of the
 * wrapped std::ostream.
 */
#include "base/core/BufferedOutputStream.h"
#include "base/core/IOException.h"
#include "base/core/SmartPtr.h"
#include "base/core/StdOutputStream.h"
#include "base/core/StdStringOutputStream.h"
#include "base/core/StringBuilder.h"
#include "base/core/ThreadSafeOutputStream.h"
#include "CoreTestSupport.h"
#include "RecordingOutputStream.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace base::core {
namespace {

using testing::expectThrowsWithMessage;
using testing::RecordingOutputStream;
using Calls = std::vector<std::string>;

TEST(ThreadSafeOutputStream, FlushesAfterLinesAndLineFeedCharsOnly) {
    SmartPtr<RecordingOutputStream> inner(new RecordingOutputStream(EndianMode::LITTLE));
    SmartPtr<ThreadSafeOutputStream> out(new ThreadSafeOutputStream(inner.get(), true));
    EXPECT_EQ(out->getEndianMode(), EndianMode::LITTLE);
    // A raw 0x0A byte does not trigger a flush; only a line feed written as a Char does.
    out->writeByte(0x0A);
    EXPECT_EQ(inner->takeCalls(), (Calls{"write 1"}));
    out->writeChar(Char(0x0A));
    EXPECT_EQ(inner->takeCalls(), (Calls{"write 1", "flush"}));
    out->writeChar(Char('a'));
    EXPECT_EQ(inner->takeCalls(), (Calls{"write 1"}));
    out->writeLine("ab");
    // writeLine sends each character as its own 1-byte write, so "ab" plus the line feed makes
    // three writes followed by one flush.
    EXPECT_EQ(inner->takeCalls(), (Calls{"write 1", "write 1", "write 1", "flush"}));
    out->writeLine();
    EXPECT_EQ(inner->takeCalls(), (Calls{"write 1", "flush"}));
    // Not overridden: runs here in this stream's order and reaches the inner stream as bytes.
    out->writeInt16(0x0102);
    EXPECT_EQ(inner->takeCalls(), (Calls{"write 2"}));
    // The inner stream is little endian, so 0x0102 is written low byte first and 0x01 ends up
    // last.
    EXPECT_EQ(inner->bytes().back(), 0x01);
}

TEST(ThreadSafeOutputStream, WithoutAutoFlushNeverFlushesByItself) {
    SmartPtr<RecordingOutputStream> inner(new RecordingOutputStream());
    SmartPtr<ThreadSafeOutputStream> out(new ThreadSafeOutputStream(inner.get(), false));
    out->writeLine("a");
    out->writeChar(Char(0x0A));
    for (std::string const& call : inner->takeCalls())
        EXPECT_NE(call, "flush");
}

TEST(ThreadSafeOutputStream, UnlocksWhenTheInnerStreamFails) {
    SmartPtr<RecordingOutputStream> inner(new RecordingOutputStream());
    SmartPtr<ThreadSafeOutputStream> out(new ThreadSafeOutputStream(inner.get(), true));
    inner->failNextWrite();
    EXPECT_THROW(out->writeLine("a"), IOException);
    // The throw happens on the first write, so the remaining characters and the flush never reach
    // the inner stream.
    EXPECT_EQ(inner->takeCalls(), (Calls{"write 1"}));  // the pending flush is skipped
    std::thread other([&] { out->writeLine("b"); });  // would hang if the lock were still held
    other.join();
    // Only the second thread's "b" and line feed show up, which proves the earlier failure left no
    // writes queued.
    EXPECT_EQ(inner->takeCalls(), (Calls{"write 1", "write 1", "flush"}));
}

TEST(ThreadSafeOutputStream, KeepsLinesOfEightThreadsWhole) {
    constexpr int THREADS = 8;
    constexpr int LINES = 10000;
    std::ostringstream sink;
    // A 1024-byte buffer holds many lines, so whole lines only stay intact if each writeLine
    // finishes under the lock before another thread starts.
    SmartPtr<ThreadSafeOutputStream> out(new ThreadSafeOutputStream(
        new BufferedOutputStream(new StdOutputStream(&sink, false, true), 1024), true));
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < LINES; ++i)
                out->writeLine(StringBuilder() + "thread " + t + " line " + i + " " + String(std::string(t * 7, 'x')));
        });
    for (std::thread& thread : threads)
        thread.join();
    std::istringstream lines(sink.str());
    std::vector<int> next(THREADS, 0);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        int t = -1, i = -1;
        char rest[256] = {};
        // Thread 0 has an empty tail, so %255s matches nothing and sscanf returns 2; rest then
        // stays empty, which matches std::string(0, 'x').
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d %255s", &t, &i, rest) >= 2, true) << line;
        ASSERT_TRUE(t >= 0 && t < THREADS) << line;
        EXPECT_EQ(i, next[t]) << "lines of one thread arrive in order";
        EXPECT_EQ(std::string(rest), std::string(t * 7, 'x')) << line;
        next[t] = i + 1;
        ++count;
    }
    // Counting every line catches lines that were lost or merged, which the per-thread order check
    // alone would miss.
    EXPECT_EQ(count, THREADS * LINES);
}

TEST(StdOutputStream, ReportsFailedWritesOnlyWhenAsked) {
    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    // The third constructor argument chooses whether a failed write throws; the badbit makes every
    // write fail.
    StdOutputStream checking(&broken, false, true);
    checking.allocatedOnStack();
    expectThrowsWithMessage<IOException>([&] { checking.writeLine("x"); }, "Error writing data");
    StdOutputStream quiet(&broken, false, false);
    quiet.allocatedOnStack();
    EXPECT_NO_THROW(quiet.writeLine("x"));
}

TEST(StdOutputStream, LeavesAStreamItDoesNotOwnOpen) {
    std::ostringstream sink;
    {
        // The second argument false means the stream does not own sink, so sink must still be
        // usable once the wrapper is gone.
        SmartPtr<StdOutputStream> out(new StdOutputStream(&sink, false, true));
        out->writeLine("kept");
    }
    sink << "more";
    EXPECT_EQ(sink.str(), "kept\nmore");
    // An owned stream goes with it (AddressSanitizer would see a leak or a double free otherwise).
    SmartPtr<StdOutputStream> owning(new StdOutputStream(new std::ostringstream, true, true));
    owning->writeLine("gone");
}

}  // namespace
}  // namespace base::core
