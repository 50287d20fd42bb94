/*
 * Tests how file streams handle interrupted, refused, partial and failing read and write calls.
 * Each test plans outcomes for the descriptor its stream will open. __wrap_write and __wrap_read,
 * bound through the linker's __wrap_/__real_ naming, apply those outcomes one per call.
 * __wrap_write also records the requested sizes so tests can check exactly what was asked of
 * write. The fixture resets the plans and picks the watched descriptor before each test body opens
 * its file.
 */
#include "base/core/BufferedOutputStream.h"
#include "base/core/FileInputStream.h"
#include "base/core/FileOutputStream.h"
#include "base/core/IOException.h"
#include "CoreTestSupport.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <string>
#include <unistd.h>
#include <vector>

// Each call of read or write on the watched descriptor takes the next planned outcome: a failure
// with an errno, a shortened transfer, or (when the plan is empty) the real call.
namespace {

// A nonzero error fails the call with that errno. Otherwise the real transfer is capped at
// maxBytes, so {0, 0} becomes a zero-byte transfer.
struct Outcome {
    int error;          // errno to fail with, or 0
    size_t maxBytes;    // cap on the real transfer when error is 0
};

// Stays -1 outside a test so that no descriptor is intercepted.
int watchedFd = -1;
std::deque<Outcome> plannedWrites;
std::deque<Outcome> plannedReads;
std::vector<size_t> writeRequests;  // the byte counts asked of write on the watched descriptor

}  // namespace

extern "C" ssize_t __real_write(int fd, void const* data, size_t n);
extern "C" ssize_t __real_read(int fd, void* data, size_t n);

// The request is recorded before any planned outcome is taken, so failed and retried attempts
// appear in writeRequests too.
extern "C" ssize_t __wrap_write(int fd, void const* data, size_t n) {
    if (fd != watchedFd)
        return __real_write(fd, data, n);
    writeRequests.push_back(n);
    if (plannedWrites.empty())
        return __real_write(fd, data, n);
    Outcome const next = plannedWrites.front();
    plannedWrites.pop_front();
    if (next.error != 0) {
        errno = next.error;
        return -1;
    }
    // With a request of 10 and maxBytes 3, only 3 bytes are really written and 3 is returned.
    return __real_write(fd, data, n < next.maxBytes ? n : next.maxBytes);
}

extern "C" ssize_t __wrap_read(int fd, void* data, size_t n) {
    // Reads are not recorded, only altered while a plan remains.
    if (fd != watchedFd || plannedReads.empty())
        return __real_read(fd, data, n);
    Outcome const next = plannedReads.front();
    plannedReads.pop_front();
    if (next.error != 0) {
        errno = next.error;
        return -1;
    }
    return __real_read(fd, data, n < next.maxBytes ? n : next.maxBytes);
}

namespace base::core {
namespace {

using testing::expectThrowsWithMessage;
using testing::TempDirectory;

// The descriptor the next open will get: the lowest free one.
int nextDescriptor() {
    // dup returns the lowest free descriptor. Closing it frees that number again, so the stream
    // opened next in the test gets it. This requires descriptor 0 to be open.
    int const fd = ::dup(0);
    ::close(fd);
    return fd;
}

class WrappedSystemCalls : public ::testing::Test {
protected:
    void SetUp() override {
        plannedWrites.clear();
        plannedReads.clear();
        writeRequests.clear();
        watchedFd = nextDescriptor();
    }
    void TearDown() override { watchedFd = -1; }

    TempDirectory mDir;
};

// Trace: 10 fails with EINTR, 10 is retried and capped to 3, 7 fails with EAGAIN, 7 is retried and
// capped to 2, then the real call writes the remaining 5.
TEST_F(WrappedSystemCalls, WritesRetryInterruptionsAndContinueAfterPartialWrites) {
    std::string const path = mDir.file("f");
    SmartPtr<OutputStream> out = FileOutputStream::create(String(path), false, nullptr, 0);
    plannedWrites = {{EINTR, 0}, {0, 3}, {EAGAIN, 0}, {0, 2}};
    out->writeBytes("0123456789", 10);
    EXPECT_EQ(writeRequests, (std::vector<size_t>{10, 10, 7, 7, 5}));
    EXPECT_EQ(testing::readFileBytes(path), "0123456789");
}

// After 4 bytes are written, EIO raises IOException and the 4 bytes stay in the file.
TEST_F(WrappedSystemCalls, OtherWriteFailuresKeepWhatWasWritten) {
    std::string const path = mDir.file("f");
    SmartPtr<OutputStream> out = FileOutputStream::create(String(path), false, nullptr, 0);
    plannedWrites = {{0, 4}, {EIO, 0}};
    expectThrowsWithMessage<IOException>([&] { out->writeBytes("0123456789", 10); },
                                         "Error writing to file \"" + path + "\": Input/output error");
    EXPECT_EQ(testing::readFileBytes(path), "0123");
}

// A write returning 0 must raise rather than retry forever with the same request.
TEST_F(WrappedSystemCalls, AWriteThatMakesNoProgressFailsInsteadOfSpinning) {
    std::string const path = mDir.file("f");
    SmartPtr<OutputStream> out = FileOutputStream::create(String(path), false, nullptr, 0);
    plannedWrites = {{0, 0}};
    expectThrowsWithMessage<IOException>([&] { out->writeString("x"); },
                                         "Error writing to file \"" + path + "\": no bytes written");
}

// 12388 single-byte writes fill the 4096-byte buffer three times. The last 100 bytes reach the
// file only on close.
TEST_F(WrappedSystemCalls, BufferedFileIssuesOneWritePerFullBuffer) {
    std::string const path = mDir.file("f");
    SmartPtr<OutputStream> out = FileOutputStream::create(String(path), false, nullptr, 4096);
    std::string text;
    for (int i = 0; i < 3 * 4096 + 100; ++i) {
        char const c = char('a' + i % 26);
        out->writeByte(uint8_t(c));  // as text encoding does: one byte at a time
        text += c;
    }
    EXPECT_EQ(writeRequests, (std::vector<size_t>{4096, 4096, 4096}));
    out->close();
    EXPECT_EQ(writeRequests, (std::vector<size_t>{4096, 4096, 4096, 100}));
    EXPECT_EQ(testing::readFileBytes(path), text);
}

// Two EINTR failures are retried and the real read then returns all 3 bytes. EIO instead raises.
TEST_F(WrappedSystemCalls, ReadsRetryInterruptions) {
    std::string const path = mDir.file("f");
    testing::writeFileBytes(path, "abc");
    SmartPtr<FileInputStream> in = FileInputStream::create(String(path), nullptr);
    plannedReads = {{EINTR, 0}, {EINTR, 0}};
    unsigned char buffer[8];
    EXPECT_EQ(in->readBytes(buffer, 8), 3u);
    plannedReads = {{EIO, 0}};
    expectThrowsWithMessage<IOException>([&] { in->readBytes(buffer, 8); },
                                         "Could not read from file \"" + path + "\":Input/output error");
}

// The four bytes arrive as 1, then an EINTR retry, then 2, then 1 from the real read, and are
// assembled big-endian into 0x01020304.
TEST_F(WrappedSystemCalls, RequiredReadsGatherShortReads) {
    std::string const path = mDir.file("f");
    testing::writeFileBytes(path, std::string("\x01\x02\x03\x04", 4));
    SmartPtr<FileInputStream> in = FileInputStream::create(String(path), nullptr);
    plannedReads = {{0, 1}, {EINTR, 0}, {0, 2}};
    EXPECT_EQ(in->readInt32BE(), 0x01020304);
}

}  // namespace
}  // namespace base::core
