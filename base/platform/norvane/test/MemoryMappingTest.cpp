/*
 * Tests mapWholeFile and unmapWholeFile on files made in a temporary folder. Each test checks the
 * mapping's length and bytes, and the permissions the kernel lists for it in /proc/self/maps. It
 * also uses findOpenDescriptor to check that a mapping keeps the file's descriptor while it
 * exists, and that no descriptor on the path stays open after unmapping or after a refused call.
 */
#include "MemoryMapping.h"

#include "FileDescriptors.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

namespace base::platform {
namespace {

using base::core::testing::findOpenDescriptor;
using base::core::testing::readFileBytes;
using base::core::testing::TempDirectory;
using base::core::testing::writeFileBytes;

// The permissions column of /proc/self/maps ("r--p", "rw-s") for the mapping that starts there.
std::string permissionsOfMappingAt(void const* address) {
    std::ifstream maps("/proc/self/maps");
    std::string range, permissions, rest;
    unsigned long const start = reinterpret_cast<unsigned long>(address);
    // Each maps line is read as the "start-end" hex range, the permissions word and the rest of
    // the line; only the start half of the range is parsed and compared.
    while (maps >> range >> permissions && std::getline(maps, rest))
        if (std::stoul(range.substr(0, range.find('-')), nullptr, 16) == start)
            return permissions;
    // No mapping starts at the address, so the empty string fails the comparisons that use it.
    return "";
}

TEST(MemoryMapping, ReadOnlyMappingIsPrivateAndUnwritable) {
    TempDirectory folder;
    std::string const path = folder.file("data.bin");
    writeFileBytes(path, "mapped bytes");
    MemoryMapping* const mapping = mapWholeFile(path.c_str(), false);
    ASSERT_NE(mapping, nullptr);
    // Twelve is the length of "mapped bytes", the whole file.
    EXPECT_EQ(mapping->mMappedLength, 12);
    EXPECT_EQ(std::string(static_cast<char const*>(mapping->mMappedAddress), 12), "mapped bytes");
    // "r--p" means readable only and private, so the process cannot write to the file's bytes.
    EXPECT_EQ(permissionsOfMappingAt(mapping->mMappedAddress), "r--p");
    EXPECT_EQ(findOpenDescriptor(path), mapping->mFileDescriptor);
    EXPECT_TRUE(unmapWholeFile(mapping));
    EXPECT_EQ(findOpenDescriptor(path), -1);
}

TEST(MemoryMapping, WritableMappingWritesThroughToTheFile) {
    TempDirectory folder;
    std::string const path = folder.file("data.bin");
    writeFileBytes(path, "before");
    MemoryMapping* const mapping = mapWholeFile(path.c_str(), true);
    ASSERT_NE(mapping, nullptr);
    // The trailing 's' marks a shared mapping, which is what lets the bytes copied below reach the
    // file.
    EXPECT_EQ(permissionsOfMappingAt(mapping->mMappedAddress), "rw-s");
    memcpy(mapping->mMappedAddress, "AFTER!", 6);
    EXPECT_TRUE(unmapWholeFile(mapping));
    // "AFTER!" has the same six bytes as "before", so the write covers the whole file and needs no
    // change of its size.
    EXPECT_EQ(readFileBytes(path), "AFTER!");
}

TEST(MemoryMapping, RefusesWhatIsNoNonEmptyRegularFileAndKeepsNoDescriptor) {
    TempDirectory folder;
    writeFileBytes(folder.file("empty"), "");
    ASSERT_EQ(mkfifo(folder.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.file("folder").c_str(), 0700), 0);
    writeFileBytes(folder.file("data"), "x");
    ASSERT_EQ(symlink(folder.file("fifo").c_str(), folder.file("link-to-fifo").c_str()), 0);
    struct RefusedCase {
        char const* name;
        bool writable;
    } const cases[] = {
        {"missing", false}, {"empty", false}, {"empty", true},   {"fifo", false},
        {"fifo", true},     {"folder", false}, {"link-to-fifo", false}, {"data/below", false},
    };
    for (RefusedCase const& c : cases) {
        std::string const path = folder.file(c.name);
        SCOPED_TRACE(path + (c.writable ? " writable" : " read-only"));
        EXPECT_EQ(mapWholeFile(path.c_str(), c.writable), nullptr);  // a FIFO would block here
        // For names that exist, such as the empty file, this checks that the refusal leaves no
        // descriptor on the path open.
        EXPECT_EQ(findOpenDescriptor(path), -1);
    }
}

}  // namespace
}  // namespace base::platform
