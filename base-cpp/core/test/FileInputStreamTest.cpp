/*
 * Exercises FileInputStream against real files in a temporary directory: reading, seeking and
 * measuring, behaviour once closed, ownership of a descriptor passed in, error messages that carry
 * the path and the system's reason, and descriptor flags. Each test writes its files through
 * TempDirectory and the support helpers, then opens them through openFile or one of the
 * constructors. The two tests that need root run a probe binary as uid 65534 through setpriv and
 * are skipped for other users.
 */
#include "base/core/EOSException.h"
#include "base/core/FileInputStream.h"
#include "base/core/IOException.h"
#include "ChildProcess.h"
#include "CoreTestSupport.h"
#include "FileDescriptors.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace base::core {
namespace {

using testing::expectThrowsWithMessage;
using testing::TempDirectory;

// Streams made this way report big-endian order, as the first test checks.
SmartPtr<FileInputStream> openFile(std::string const& path) { return FileInputStream::create(String(path), nullptr); }

TEST(FileInputStream, ReadsSeeksAndMeasuresAFile) {
    TempDirectory dir;
    testing::writeFileBytes(dir.file("ten"), "0123456789");
    SmartPtr<FileInputStream> in = openFile(dir.file("ten"));
    EXPECT_EQ(in->getEndianMode(), EndianMode::BIG);
    in->seek(3);
    // Measuring after seek(3) must not move the offset, so the length is found without disturbing
    // the current position.
    EXPECT_EQ(in->getLength(), 10u);
    EXPECT_EQ(in->getPosition(), 3u);  // measuring leaves the position alone
    in->seek(8);
    unsigned char buffer[5];
    // From offset 8 only '8' and '9' remain, so asking for 5 returns 2. readBytes signals the end
    // by returning 0, while readByte raises EOSException.
    EXPECT_EQ(in->readBytes(buffer, 5), 2u);
    EXPECT_EQ(buffer[0], '8');
    EXPECT_EQ(in->readBytes(buffer, 5), 0u);
    EXPECT_THROW(in->readByte(), EOSException);
    in->seek(0);
    // In ASCII '0' is 0x30 and '1' is 0x31; big-endian order puts the first byte high, giving
    // 0x3031.
    EXPECT_EQ(in->readInt16(), 0x3031);
    in->skipBytes(100);  // past the end is no error here
    EXPECT_EQ(in->readBytes(buffer, 5), 0u);
    // Seeking beyond the length succeeds, and the requested offset is reported back unchanged.
    in->seek(1000);
    EXPECT_EQ(in->getPosition(), 1000u);
}

TEST(FileInputStream, RefusesEverythingWhenNotOpen) {
    TempDirectory dir;
    testing::writeFileBytes(dir.file("f"), "x");
    SmartPtr<FileInputStream> in = openFile(dir.file("f"));
    in->close();
    // A second close is accepted without an error.
    in->close();
    unsigned char b;
    // A zero-byte read succeeds even on a closed stream; only a real request meets the not-open
    // check.
    EXPECT_EQ(in->readBytes(&b, 0), 0u);
    char const* const message = "File is not open";
    expectThrowsWithMessage<IOException>([&] { in->readBytes(&b, 1); }, message);
    expectThrowsWithMessage<IOException>([&] { in->getPosition(); }, message);
    expectThrowsWithMessage<IOException>([&] { in->getLength(); }, message);
    expectThrowsWithMessage<IOException>([&] { in->seek(0); }, message);
    expectThrowsWithMessage<IOException>([&] { in->skipBytes(1); }, message);
    // Constructing directly rather than through create leaves the stream unopened, and it refuses
    // exactly as a closed one does.
    SmartPtr<FileInputStream> never(new FileInputStream(String(dir.file("f")), nullptr));
    expectThrowsWithMessage<IOException>([&] { never->readByte(); }, message);
}

TEST(FileInputStream, OwnsADescriptorItIsGiven) {
    TempDirectory dir;
    testing::writeFileBytes(dir.file("ten"), "0123456789");
    int const fd = ::open(dir.file("ten").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        // The stream takes the descriptor over, so the test never closes fd itself.
        SmartPtr<FileInputStream> in(new FileInputStream(fd, String(dir.file("ten")), nullptr));
        in->seek(8);
        // Bytes '8' and '9' are 0x38 and 0x39, read big endian as 0x3839.
        EXPECT_EQ(in->readInt16(), 0x3839);
        EXPECT_EQ(in->getLength(), 10u);
    }
    // F_GETFD returns -1 once the descriptor is closed, which shows that releasing the last
    // SmartPtr closed it.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the stream closes the descriptor it owns";
}

TEST(FileInputStream, ReportsFileErrorsWithPathAndReason) {
    TempDirectory dir;
    std::string const missing = dir.file("missing");
    // Open failures are formatted as the quoted path, then a colon with no space, then the
    // system's reason.
    expectThrowsWithMessage<IOException>([&] { openFile(missing); },
                                         "Could not open file \"" + missing + "\":No such file or directory");
    // A directory opens but cannot be read.
    SmartPtr<FileInputStream> folder = openFile(dir.path());
    unsigned char b;
    expectThrowsWithMessage<IOException>([&] { folder->readBytes(&b, 1); },
                                         "Could not read from file \"" + dir.path() + "\":Is a directory");
}

TEST(FileInputStream, ReportsSeekErrorsOnAFifo) {
    TempDirectory dir;
    std::string const fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading alone blocks until a writer exists; this read-write descriptor
    // supplies one.
    int const writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // so that opening for reading does not block
    ASSERT_GE(writer, 0);
    SmartPtr<FileInputStream> in = openFile(fifo);
    std::string const quoted = "\"" + fifo + "\":Illegal seek";
    expectThrowsWithMessage<IOException>([&] { in->getPosition(); }, "Could not get current position in file " + quoted);
    // getLength fails with the position message, so measuring starts by asking for the current
    // position, which a FIFO refuses with ESPIPE.
    expectThrowsWithMessage<IOException>([&] { in->getLength(); }, "Could not get current position in file " + quoted);
    expectThrowsWithMessage<IOException>([&] { in->seek(1); }, "Could not seek to position in file " + quoted);
    // Skipping seeks rather than reading past the bytes, so on a FIFO it fails as well.
    expectThrowsWithMessage<IOException>([&] { in->skipBytes(1); }, "Could not skip bytes " + quoted);
    ASSERT_EQ(::write(writer, "ab", 2), 2);
    // The bytes 'a' and 'b' (0x61, 0x62) are read big endian as 0x6162.
    EXPECT_EQ(in->readInt16BE(), 0x6162);  // the stream stays usable after the errors
    ::close(writer);
}

TEST(FileInputStream, OffsetsBeyondTheSignedRangeFailCleanly) {
    TempDirectory dir;
    testing::writeFileBytes(dir.file("f"), "x");
    SmartPtr<FileInputStream> in = openFile(dir.file("f"));
    std::string const quoted = "\"" + dir.file("f") + "\":Invalid argument";
    // UINT64_MAX does not fit a signed file offset, so the system reports EINVAL instead of the
    // stream moving.
    expectThrowsWithMessage<IOException>([&] { in->seek(UINT64_MAX); }, "Could not seek to position in file " + quoted);
    expectThrowsWithMessage<IOException>([&] { in->skipBytes(UINT64_MAX); }, "Could not skip bytes " + quoted);
    // Both failed calls leave the position where it was.
    EXPECT_EQ(in->getPosition(), 0u);
}

TEST(FileInputStream, IsNotInheritedByChildren) {
    TempDirectory dir;
    testing::writeFileBytes(dir.file("f"), "x");
    SmartPtr<FileInputStream> in = openFile(dir.file("f"));
    // findOpenDescriptor looks through this process's open descriptors for one on the given path.
    int const fd = testing::findOpenDescriptor(dir.file("f"));
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
}

TEST(FileInputStream, ReopeningClosesTheOldDescriptor) {
    TempDirectory dir;
    testing::writeFileBytes(dir.file("f"), "x");
    SmartPtr<FileInputStream> in = openFile(dir.file("f"));
    in->readByte();
    // Opening again discards the earlier descriptor and starts at offset 0.
    in->open();
    EXPECT_EQ(in->getPosition(), 0u);
    in->close();
    // After close, no descriptor on the file remains, so reopening did not leave the first one
    // open.
    EXPECT_EQ(testing::findOpenDescriptor(dir.file("f")), -1);
}

TEST(FileInputStream, ReportsPermissionDeniedToAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "running as another user needs root";
    TempDirectory dir;
    std::string const secret = dir.file("secret");
    testing::writeFileBytes(secret, "x");
    // The directory stays traversable while the root-owned file is 0600, so uid 65534 reaches it
    // but may not open it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    // Root bypasses permissions: the probe runs as nobody.
    testing::ChildResult const result = testing::runChild(
        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", CORE_IO_PROBE, "read", secret});
    // The probe prints the caught exception's message and exits 0, so the refusal is checked on
    // stdout rather than by exit status.
    ASSERT_TRUE(result.exitedWith(0)) << result.err;
    EXPECT_EQ(result.out, "Could not open file \"" + secret + "\":Permission denied\n");
}

}  // namespace
}  // namespace base::core
