/*
 * Checks FileOutputStream through its create factory, which returns either the bare file stream or
 * a BufferedOutputStream wrapped around it, depending on the buffer size. Tests cover truncation
 * versus appending, permission bits under the umask, when buffered bytes reach the file, refusals
 * once closed, error messages with the path and the system's reason, rejection of a path holding a
 * zero character, and close-on-exec. A root-only test runs a probe as uid 65534 to see a
 * permission failure.
 */
#include "base/core/BufferedOutputStream.h"
#include "base/core/FileOutputStream.h"
#include "base/core/IOException.h"
#include "ChildProcess.h"
#include "CoreTestSupport.h"
#include "FileDescriptors.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace base::core {
namespace {

using testing::expectThrowsWithMessage;
using testing::TempDirectory;

// The 4096 default sends most tests through the buffered wrapper; a size of 0 yields the bare
// stream.
SmartPtr<OutputStream> create(std::string const& path, bool append, uint64_t bufferSize = 4096) {
    return FileOutputStream::create(String(path), append, nullptr, bufferSize);
}

TEST(FileOutputStream, TruncatesOrAppends) {
    TempDirectory dir;
    std::string const path = dir.file("f");
    for (bool append : {false, true}) {
        SCOPED_TRACE(append);
        // Each pass starts from 100 bytes and writes 10, so truncation leaves 10 bytes and
        // appending leaves 110.
        testing::writeFileBytes(path, std::string(100, 'o'));
        SmartPtr<OutputStream> out = create(path, append);
        out->writeString("0123456789");
        out->close();
        EXPECT_EQ(testing::readFileBytes(path).size(), append ? 110u : 10u);
    }
}

TEST(FileOutputStream, CreatesFilesWithMode0644LessTheUmask) {
    TempDirectory dir;
    for (mode_t mask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        mode_t const old = ::umask(mask);
        std::string const path = dir.file("f" + std::to_string(mask));
        create(path, false)->close();
        ::umask(old);
        struct stat info;
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // For example, mask 077 gives 0644 & ~077 = 0600, and mask 022 leaves 0644.
        EXPECT_EQ(info.st_mode & 0777, 0644u & ~mask);
    }
}

TEST(FileOutputStream, BuffersOnlyWhenAskedTo) {
    TempDirectory dir;
    SmartPtr<OutputStream> bare = create(dir.file("bare"), false, 0);
    // With a buffer size of 0 the factory returns the FileOutputStream itself, and each write
    // reaches the file at once.
    EXPECT_NE(dynamic_cast<FileOutputStream*>(bare.get()), nullptr);
    bare->writeString("now");
    EXPECT_EQ(testing::readFileBytes(dir.file("bare")), "now");

    SmartPtr<OutputStream> buffered = create(dir.file("buffered"), false, 4096);
    auto* const buffer = dynamic_cast<BufferedOutputStream*>(buffered.get());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->getCapacity(), 4096u);
    buffered->writeString("later");
    // The buffered bytes are still in memory; only close flushes them to the file.
    EXPECT_EQ(testing::readFileBytes(dir.file("buffered")), "");
    buffered->close();
    EXPECT_EQ(testing::readFileBytes(dir.file("buffered")), "later");
    // Once closed, bytes that reach the file stream are refused.
    buffered->writeByte('x');
    // writeByte only lands in the buffer and succeeds; the closed file stream's refusal appears
    // when flush passes the byte on.
    expectThrowsWithMessage<IOException>([&] { buffered->flush(); }, "the file isn't opened");

    // A buffer of 2^32 bytes is refused at creation, and the message names both the size and the
    // path.
    expectThrowsWithMessage<IOException>([&] { create(dir.file("huge"), false, uint64_t(1) << 32); },
                                         "Invalid buffer size 4294967296 for file \"" + dir.file("huge") + "\"");
}

TEST(FileOutputStream, RefusesWritesWhenNotOpen) {
    SmartPtr<FileOutputStream> out(new FileOutputStream(String("/tmp/never-opened"), nullptr));
    expectThrowsWithMessage<IOException>([&] { out->writeByte(1); }, "the file isn't opened");
    // Closing a stream that was never opened, and doing it twice, raises nothing.
    out->close();
    out->close();
}

TEST(FileOutputStream, ReportsFileErrorsWithPathAndReason) {
    TempDirectory dir;
    std::string const missingFolder = dir.file("no/such/file");
    expectThrowsWithMessage<IOException>(
        [&] { create(missingFolder, false); },
        "Could not open file \"" + missingFolder + "\" for writing: No such file or directory");
    expectThrowsWithMessage<IOException>([&] { create(dir.path(), true); },
                                         "Could not open file \"" + dir.path() + "\" for writing: Is a directory");
    // /dev/full accepts the open, but every write fails with ENOSPC, so the bare stream throws on
    // the write itself.
    SmartPtr<OutputStream> full = create("/dev/full", false, 0);
    expectThrowsWithMessage<IOException>([&] { full->writeString("x"); },
                                         "Error writing to file \"/dev/full\": No space left on device");
    // Behind a buffer the failure shows once the bytes are passed on.
    SmartPtr<OutputStream> bufferedFull = create("/dev/full", false, 16);
    bufferedFull->writeString("x");
    // With a 16-byte buffer the write succeeds and the failure is raised by the flush inside
    // close.
    EXPECT_THROW(bufferedFull->close(), IOException);
}

TEST(FileOutputStream, RefusesAPathWithAZeroCharInsteadOfCuttingItShort) {
    TempDirectory dir;
    std::vector<Char> chars;
    for (char c : dir.file("a"))
        chars.push_back(Char(uint8_t(c)));
    chars.push_back(Char(0));
    for (char c : std::string("b"))
        chars.push_back(Char(uint8_t(c)));
    // Handed over as a C string, the path would stop at the zero and name "a"; create must throw
    // instead.
    EXPECT_THROW(FileOutputStream::create(String(chars), false, nullptr, 0), IOException);
    // The access check shows that no file named after the part before the zero was created.
    EXPECT_NE(::access(dir.file("a").c_str(), F_OK), 0);
}

TEST(FileOutputStream, IsNotInheritedByChildren) {
    TempDirectory dir;
    SmartPtr<OutputStream> out = create(dir.file("f"), false);
    int const fd = testing::findOpenDescriptor(dir.file("f"));
    ASSERT_GE(fd, 0);
    // FD_CLOEXEC on the stream's descriptor keeps it out of processes started by exec.
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
}

TEST(FileOutputStream, ReportsPermissionDeniedToAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "running as another user needs root";
    TempDirectory dir;
    std::string const locked = dir.file("locked");
    // The root-owned 0755 directory lets uid 65534 look inside but not create entries.
    ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    std::string const target = locked + "/f";
    // Root bypasses permissions: the probe runs as nobody, in a folder only root may write.
    testing::ChildResult const result = testing::runChild(
        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", CORE_IO_PROBE, "write", target});
    ASSERT_TRUE(result.exitedWith(0)) << result.err;
    EXPECT_EQ(result.out, "Could not open file \"" + target + "\" for writing: Permission denied\n");
    // The failed open leaves no file behind.
    EXPECT_NE(::access(target.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace base::core
