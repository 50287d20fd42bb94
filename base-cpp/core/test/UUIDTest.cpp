/*
 * Tests of the UUID value type: its text form in both directions, the rejection of malformed text,
 * the all-zero default, construction from 16 raw bytes, and random generation. Generation is
 * checked both within one process and across forked processes started together. Text is parsed
 * through the String constructor. Malformed input must raise InvalidUUIDException, whose message
 * and getUUID both carry the rejected text.
 */
#include "base/core/UUID.h"

#include "base/core/InvalidUUIDException.h"
#include "base/core/String.h"
#include "base/core/StringBuilder.h"
#include "CoreTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace base::core {
namespace {

using testing::expectThrowsWithMessage;

// The two 64-bit halves print as lowercase hex in 8-4-4-4-12 groups, and parsing accepts upper or
// lower case and gives back the same halves.
TEST(UUID, TextFormRoundTrips) {
    UUID const uuid(0x0123456789ABCDEFul, 0xFEDCBA9876543210ul);
    EXPECT_EQ(uuid.asString(), "01234567-89ab-cdef-fedc-ba9876543210");
    for (char const* text : {"01234567-89ab-cdef-fedc-ba9876543210", "01234567-89AB-CDEF-FEDC-BA9876543210"}) {
        UUID const parsed{String(text)};
        EXPECT_EQ(parsed, uuid);
        EXPECT_EQ(parsed.getMostSignificantBits(), 0x0123456789ABCDEFu);
        EXPECT_EQ(parsed.getLeastSignificantBits(), 0xFEDCBA9876543210u);
    }
}

TEST(UUID, RefusesEveryOtherForm) {
    // Each entry breaks the format once: length 35 or 37, a wrong separator, a non-hex digit at
    // either end, braces, a leading space, or the right length of 36 with the hyphens moved to the
    // end.
    char const* const bad[] = {
        "",
        "01234567-89ab-cdef-fedc-ba987654321",    // 35
        "01234567-89ab-cdef-fedc-ba98765432100",  // 37
        "01234567_89ab-cdef-fedc-ba9876543210",
        "01234567-89ab-cdef-fedc-ba987654321g",
        "g1234567-89ab-cdef-fedc-ba9876543210",
        "{1234567-89ab-cdef-fedc-ba987654321}",
        " 1234567-89ab-cdef-fedc-ba9876543210",
        "0123456789abcdeffedcba9876543210----",
    };
    for (char const* text : bad) {
        SCOPED_TRACE(text);
        expectThrowsWithMessage<InvalidUUIDException>([&] { UUID{String(text)}; },
                                                      StringBuilder() + "Invalid UUID: " + text);
    }
    // The rejected text must also be readable through getUUID on the caught exception.
    try {
        UUID{String("nope")};
    } catch (InvalidUUIDException const& e) {
        EXPECT_EQ(e.getUUID(), "nope");
    }
}

// Only the all-zero value counts as uninitialized, so a single set bit such as UUID(0, 1) is
// initialized and unequal.
TEST(UUID, DefaultIsAllZeroAndUninitialized) {
    UUID const uuid;
    EXPECT_FALSE(uuid.isInitialized());
    EXPECT_EQ(uuid, UUID(0, 0));
    EXPECT_EQ(uuid.asString(), "00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(UUID(0, 1).isInitialized());
    EXPECT_NE(UUID(0, 1), uuid);
}

// The first eight bytes form the most significant half, big-endian. Bytes 0x10 to 0x1F therefore
// give 0x1011121314151617 and 0x18191A1B1C1D1E1F.
TEST(UUID, BytesAreBigEndianHalves) {
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<unsigned char>(0x10 + i);
    UUID const uuid(bytes);
    EXPECT_EQ(uuid.getMostSignificantBits(), 0x1011121314151617u);
    EXPECT_EQ(uuid.getLeastSignificantBits(), 0x18191A1B1C1D1E1Fu);
}

// Index 14 is the first digit of the third group (the version) and index 19 the first of the
// fourth (the variant, 8 to b). A set of 1000 entries proves no repeats.
TEST(UUID, GeneratedValuesAreRandomVersion4) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        UUID uuid;
        uuid.generate();
        EXPECT_TRUE(uuid.isInitialized());
        std::string const text = uuid.asString().getStdString();
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

// Processes started in the same second must not make the same UUID (they would share a
// semaphore name).
TEST(UUID, ProcessesStartedTogetherGetDifferentValues) {
    // Each child generates once and writes one 37-byte line. That is under PIPE_BUF, so the lines
    // cannot interleave. The parent closes its write end so the read loop ends at end of file
    // after all children exit.
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    constexpr int CHILDREN = 4;
    for (int i = 0; i < CHILDREN; ++i) {
        pid_t const pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            UUID uuid;
            uuid.generate();
            std::string const text = uuid.asString().getStdString() + "\n";
            ssize_t const written = write(pipes[1], text.data(), text.size());
            _exit(written == ssize_t(text.size()) ? 0 : 1);
        }
    }
    close(pipes[1]);
    for (int i = 0; i < CHILDREN; ++i) {
        int status = 0;
        wait(&status);
        EXPECT_EQ(status, 0);
    }
    std::string all;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipes[0], buffer, sizeof(buffer))) > 0)
        all.append(buffer, size_t(n));
    close(pipes[0]);
    std::set<std::string> lines;
    // Splitting on line feeds into a set leaves CHILDREN entries only if every child produced a
    // distinct value.
    for (size_t start = 0; start < all.size();) {
        size_t const end = all.find('\n', start);
        lines.insert(all.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(lines.size(), size_t(CHILDREN));
}

}  // namespace
}  // namespace base::core
