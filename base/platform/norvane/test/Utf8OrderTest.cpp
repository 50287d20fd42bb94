/*
 * Tests compareUtf8 and compareUtf8IgnoreCase, which return the difference of the first differing
 * bytes, read as signed chars, or the difference of the lengths when one text is a prefix of the
 * other. Ignoring case, two differing bytes are compared again after toupper and then tolower. The
 * tests cover a table of cases, non-positive lengths with a pointer that must not be read, texts
 * against a guard page, and random texts checked against referenceCompare.
 */
#include "Utf8Order.h"

#include "GuardedBytes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>

namespace base::platform {
namespace {

using testing::GuardedBytes;

int sign(int value) { return (value > 0) - (value < 0); }

uint8_t const* bytes(std::string const& text) { return reinterpret_cast<uint8_t const*>(text.data()); }

int compare(std::string const& a, std::string const& b) {
    return compareUtf8(bytes(a), static_cast<int32_t>(a.size()), bytes(b), static_cast<int32_t>(b.size()));
}

int compareIgnoreCase(std::string const& a, std::string const& b) {
    return compareUtf8IgnoreCase(bytes(a), static_cast<int32_t>(a.size()), bytes(b), static_cast<int32_t>(b.size()));
}

// The order written the plain way, one byte at a time, as the reference of the vector walk.
int referenceCompare(std::string const& a, std::string const& b, bool ignoreCase) {
    size_t const n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // As int8_t, bytes above 0x7F are negative: 0xC3 becomes -61 and orders before 'a'.
        int x = static_cast<int8_t>(a[i]);
        int y = static_cast<int8_t>(b[i]);
        if (x == y)
            continue;
        if (ignoreCase) {
            // Case folding applies only to bytes that already differ: 'H' and 'h' both fold to
            // 'h', so the walk goes on.
            x = tolower(toupper(x));
            y = tolower(toupper(y));
            if (x == y)
                continue;
        }
        return x - y;
    }
    // With no differing byte, the shorter text orders first by the difference of lengths: ""
    // against "abc" gives -3.
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

struct OrderCase {
    char const* name;
    std::string a, b;
    int exact, ignoreCase;  // the expected results
};

std::string const LONG_PREFIX(100, 'm');

OrderCase const ORDER_CASES[] = {
    {"last byte differs", "abc", "abd", -1, -1},
    {"prefix is shorter", "ab", "abc", -1, -1},
    {"longer after prefix", "abcd", "ab", 2, 2},
    {"equal", "same", "same", 0, 0},
    {"both empty", "", "", 0, 0},
    {"one empty", "", "abc", -3, -3},
    // glibc's toupper maps the signed bytes -128..-2 to 128..254, so when case is ignored they
    // order after ASCII.
    {"bytes above 0x7F order first", "\xC3\xA9", "a", static_cast<int8_t>(0xC3) - 'a', 0xC3 - 'a'},
    {"byte 0xFF is EOF to toupper", "\xFF", "\xFE", 1, -1 - 0xFE},
    {"case only", "Hello", "hELLO", 'H' - 'h', 0},
    {"case, then a letter", "HelloA", "hELLOb", 'H' - 'h', 'a' - 'b'},
    {"non-letters do not fold", "[", "{", '[' - '{', '[' - '{'},
    {"difference after 100 bytes", LONG_PREFIX + "x", LONG_PREFIX + "y", 'x' - 'y', 'x' - 'y'},
    {"difference in the last of 64", std::string(63, 'q') + "a", std::string(63, 'q') + "b", -1, -1},
    {"case differences over 100 bytes", std::string(100, 'a') + "!", std::string(100, 'A') + "#", 'a' - 'A',
     '!' - '#'},
};

TEST(Utf8Order, OrdersAsTheCasesExpect) {
    for (OrderCase const& c : ORDER_CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compare(c.a, c.b), c.exact);
        EXPECT_EQ(compareIgnoreCase(c.a, c.b), c.ignoreCase);
        // Swapping the texts must flip the sign of the exact result.
        EXPECT_EQ(sign(compare(c.b, c.a)), -sign(c.exact));
    }
}

TEST(Utf8Order, NonPositiveLengthsOrderByLength) {
    uint8_t const* const unreadable = reinterpret_cast<uint8_t const*>(16);
    // The results are the length differences: 0 - 4, then -2 - 3 = -5, then 7 - (-1) = 8, all
    // without reading the data.
    EXPECT_EQ(compareUtf8(unreadable, 0, unreadable, 4), -4);
    EXPECT_EQ(compareUtf8(unreadable, -2, unreadable, 3), -5);
    EXPECT_EQ(compareUtf8IgnoreCase(unreadable, 7, unreadable, -1), 8);
    // The difference of extreme lengths keeps its sign.
    EXPECT_LT(compareUtf8(unreadable, INT32_MIN, unreadable, 1), 0);
    EXPECT_GT(compareUtf8(unreadable, INT32_MAX, unreadable, -1), 0);
}

TEST(Utf8Order, ReadsNothingPastTheShorterLength) {
    // Both texts end right at a guard page, so reading a 71st byte would crash.
    GuardedBytes const a(std::string(70, 'z'), GuardedBytes::BEFORE_GUARD);
    GuardedBytes const b(std::string(70, 'Z'), GuardedBytes::BEFORE_GUARD);
    EXPECT_EQ(compareUtf8IgnoreCase(a.data(), a.length(), b.data(), b.length()), 0);
    // All 70 bytes fold equal ignoring case; exactly, the first byte already gives 'z' - 'Z'.
    EXPECT_EQ(compareUtf8(a.data(), a.length(), b.data(), b.length()), 'z' - 'Z');
}

TEST(Utf8Order, VectorWalkAgreesWithThePlainWalk) {
    // Besides letters, the alphabet has bytes above 0x7F, including 0x80 and 0xFF, whose signed
    // and folded order differs from ASCII.
    std::string const alphabet = "aAbB\xC3\xA9\x80\xFF";
    std::mt19937 random(2024);
    for (int round = 0; round < 20000; ++round) {
        size_t const length = random() % 150;
        std::string a, b;
        for (size_t i = 0; i < length; ++i) {
            a += alphabet[random() % alphabet.size()];
            // Mostly the same byte or its other case, so that differences come late.
            int const choice = static_cast<int>(random() % 40);
            char const c = a.back();
            // One choice in 40 picks a random byte and nine in 40 take toupper of a's byte; the
            // rest copy it.
            b += choice == 0 ? alphabet[random() % alphabet.size()] : choice < 10 ? static_cast<char>(toupper(c)) : c;
        }
        // One round in four cuts b to a random length from 0 to its full size, so that prefix
        // cases occur.
        if (random() % 4 == 0)
            b.resize(random() % (b.size() + 1));
        SCOPED_TRACE(round);
        ASSERT_EQ(compare(a, b), referenceCompare(a, b, false));
        ASSERT_EQ(compareIgnoreCase(a, b), referenceCompare(a, b, true));
    }
}

}  // namespace
}  // namespace base::platform
