/*
 * Tests StringBuilder, a growable buffer of Chars that keeps a zero after the text. It covers the
 * 128-Char inline storage, the growth arithmetic, appending numbers, texts and values, decoding
 * bytes with error handling, argument-list formatting and in-place edits. Capacity is not exposed,
 * so capacityOf probes it through hasToGrow, and text turns a builder into UTF-8 through String.
 * HeapAllocationCounter shows that short texts stay off the heap.
 */
#include "base/core/StringBuilder.h"

#include "base/core/Assertions.h"
#include "base/core/Object.h"
#include "base/core/TextDecodingException.h"
#include "base/core/TextEncoding.h"
#include "base/core/UUID.h"
#include "CoreTestSupport.h"
#include "HeapAllocationCounter.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace base::core {
namespace {

using testing::codePoints;

// Reads the builder's capacity through the one public hint it gives: hasToGrow.
int capacityOf(StringBuilder const& builder) {
    // Returns the smallest count for which hasToGrow reports true, which the tests read as the
    // capacity. The result does not depend on the current length: an empty builder gives 128, and
    // so does one holding 127 Chars.
    int capacity = 1;
    while (!builder.hasToGrow(capacity))
        ++capacity;
    return capacity;
}

std::string text(StringBuilder const& builder) { return String(builder).getStdString(); }

TEST(StringBuilder, StartsEmptyWithInlineStorage) {
    StringBuilder builder;
    EXPECT_EQ(builder.getLength(), 0u);
    EXPECT_TRUE(builder.isEmpty());
    EXPECT_EQ(builder.sizeIncludingTerminatingZero(), 1u);
    EXPECT_EQ(capacityOf(builder), 128);
    EXPECT_EQ(builder.getConstBuffer()[0], 0u);
    // The buffer address lies inside the builder object itself, which shows the text sits in the
    // inline storage.
    auto const* self = reinterpret_cast<unsigned char const*>(&builder);
    auto const* data = reinterpret_cast<unsigned char const*>(builder.getConstBuffer());
    EXPECT_TRUE(data >= self && data < self + sizeof(builder));
}

TEST(StringBuilder, UpTo127CharsNeverTouchTheHeap) {
    testing::HeapAllocationCounter counter;
    StringBuilder builder;
    for (int i = 0; i < 117; ++i)
        builder.append(Char('a' + i % 26));
    // The three values append "1.5", "-42" and "true", that is 3 + 3 + 4 = 10 Chars, bringing the
    // length to 117 + 10 = 127.
    builder + 1.5 + -42 + true;  // 10 more Chars
    EXPECT_EQ(builder.getLength(), 127u);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(capacityOf(builder), 128);
    builder.append(Char('z'));  // the 128th Char needs grow(128)
    EXPECT_EQ(counter.allocations(), 1u);
    // The one heap allocation takes the capacity from 128 to 512, four times the inline size.
    EXPECT_EQ(capacityOf(builder), 512);
    EXPECT_EQ(builder.getLength(), 128u);
    EXPECT_EQ(builder.getCharAt(0), 'a');
    // Indexes 117 to 126 hold "1.5-42true", so index 126 is the 'e' of "true".
    EXPECT_EQ(builder.getCharAt(126), 'e');
    // Index 128, one past the text, reads as zero.
    EXPECT_EQ(builder.getCharAt(128), 0u);
}

TEST(StringBuilder, GrowthAtLeastQuadruples) {
    StringBuilder small;
    // The new capacity is the larger of twice the request and four times the old capacity:
    // grow(1000) from 128 gives max(2000, 512) = 2000.
    small.grow(1000);
    EXPECT_EQ(capacityOf(small), 2000);
    StringBuilder larger;
    // Here max(400, 512) = 512.
    larger.grow(200);
    EXPECT_EQ(capacityOf(larger), 512);
    // grow(10) still grows although 512 would hold 10 Chars, giving max(20, 2048) = 2048.
    larger.grow(10);
    EXPECT_EQ(capacityOf(larger), 2048);
}

TEST(StringBuilder, GrowthArithmeticNeverWrapsBelowTheText) {
    // 2 * needed and 4 * capacity overflow 32 bits here; the storage must still hold the text or
    // stay as it was.
    pushAssertionFailedHandler(doNothingOnAssertion);
    StringBuilder builder;
    builder.append("abc");
    builder.grow(INT_MAX);
    popAssertionFailedHandler();
    EXPECT_TRUE(builder.hasToGrow(INT_MAX));
    EXPECT_EQ(text(builder), "abc");
    // The refused growth leaves the inline capacity of 128 as it was, and the next append still
    // works.
    EXPECT_EQ(capacityOf(builder), 128);
    builder.append(Char('d'));
    EXPECT_EQ(text(builder), "abcd");
}

TEST(StringBuilder, AppendsIntegers) {
    struct Case { std::string (*make)(); char const* expected; };
    // Radixes 2, 8 and 16 work while radix 3 writes nothing. Negative values keep a minus sign
    // before the magnitude in any radix, so -1L in hex is "-1". The second argument of
    // appendHexAddress keeps that many low bytes, two hex digits each, so 0xABC with 1 gives "BC"
    // and with 0 gives only "0x".
    Case const cases[] = {
        {[] { StringBuilder b; return text(b + INT_MIN); }, "-2147483648"},
        {[] { StringBuilder b; return text(b + LONG_MIN); }, "-9223372036854775808"},
        {[] { StringBuilder b; return text(b + 0); }, "0"},
        {[] { StringBuilder b; return text(b + 4294967295u); }, "4294967295"},
        {[] { StringBuilder b; return text(b + 18446744073709551615ul); }, "18446744073709551615"},
        {[] { StringBuilder b; return text(b.append(255, 16)); }, "FF"},
        {[] { StringBuilder b; return text(b.append(255, 3)); }, ""},
        {[] { StringBuilder b; return text(b.append(-5, 2)); }, "-101"},
        {[] { StringBuilder b; return text(b.append(8u, 8)); }, "10"},
        {[] { StringBuilder b; return text(b.append(-1L, 16)); }, "-1"},
        {[] { StringBuilder b; return text(b.append(~0ul, 16)); }, "FFFFFFFFFFFFFFFF"},
        {[] { StringBuilder b; return text(b.appendHexInt32(-1)); }, "0xFFFFFFFF"},
        {[] { StringBuilder b; return text(b.appendHexAddress(nullptr)); }, "0x0000000000000000"},
        {[] { StringBuilder b; return text(b.appendHexAddress(reinterpret_cast<void*>(0xABC), 1)); }, "0xBC"},
        {[] { StringBuilder b; return text(b.appendHexAddress(reinterpret_cast<void*>(0xABC), 0)); }, "0x"},
        {[] { StringBuilder b; return text(b + reinterpret_cast<void const*>(0x1234)); }, "0x0000000000001234"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.make(), c.expected);
}

TEST(StringBuilder, AppendsFloatingPointAsPercentGWithAPoint) {
    struct Case { double value; char const* expected; };
    // Values are formatted as %g, and ".0" is added when the result has no decimal point, even
    // after an exponent or after inf and nan. 123456789.0 shows %g's six significant digits.
    Case const cases[] = {{1.0, "1.0"}, {0.25, "0.25"}, {123456789.0, "1.23457e+08"}, {1e20, "1e+20.0"},
                          {-0.0, "-0.0"}, {1e-5, "1e-05.0"}, {0.0001, "0.0001"}, {100000.0, "100000.0"},
                          {__builtin_inf(), "inf.0"}, {-__builtin_inf(), "-inf.0"}, {__builtin_nan(""), "nan.0"}};
    for (auto const& c : cases) {
        StringBuilder builder;
        EXPECT_EQ(text(builder + c.value), c.expected);
    }
    StringBuilder builder;
    EXPECT_EQ(text(builder + 0.1f), "0.1");
}

TEST(StringBuilder, AppendsTextsAndValues) {
    StringBuilder builder;
    // nullptr appends the word "nullptr", and a null Object pointer appends "null". The UTF-16 and
    // UTF-32 arrays are read up to their zero, and append(Char, -1) appends nothing.
    builder + "a" + String("b") + std::string("c") + Char(0x1F600) + true + false + nullptr
            + static_cast<Object const*>(nullptr);
    unsigned short const utf16[] = {0x64, 0};
    unsigned int const utf32[] = {0x65, 0};
    builder + utf16 + utf32;
    builder.append(Char('-'), 3);
    builder.append(Char('x'), -1);
    builder.appendLine(String("l"));
    builder.appendLine();
    EXPECT_EQ(text(builder), "abc\xF0\x9F\x98\x80truefalsenullptrnullde---l\n\n");

    StringBuilder withUuid;
    // The UUID is written as lower-case hex in 8-4-4-4-12 groups, with the first constructor
    // argument first.
    withUuid + UUID(0x0123456789ABCDEFul, 0xFEDCBA9876543210ul);
    EXPECT_EQ(text(withUuid), "01234567-89ab-cdef-fedc-ba9876543210");
}

TEST(StringBuilder, AppendsTheObjectsDebugText) {
    struct Plain : Object {};
    Plain object;
    StringBuilder builder;
    builder + static_cast<Object const*>(&object);
    EXPECT_EQ(String(builder), object.asString());
}

TEST(StringBuilder, DecodingStopsAtZeroAndKeepsCharsBeforeAnError) {
    StringBuilder builder;
    // The length of 3 covers the zero byte, but decoding stops there, so only "a" is kept.
    builder.append("a\0b", 3);
    EXPECT_EQ(text(builder), "a");

    StringBuilder partial;
    // The cut two-byte sequence throws, yet the Chars decoded before it stay in the builder.
    EXPECT_THROW(partial.append("xy\xC3", 3), TextDecodingException);
    EXPECT_EQ(text(partial), "xy");

    // The same through the general stream path (Latin-1 has no fast path).
    StringBuilder latin1;
    latin1.append("\xE9\0z", 3, TextEncoding::getLatin1());
    EXPECT_EQ(String(latin1), codePoints({0xE9}));
    StringBuilder ascii;
    EXPECT_THROW(ascii.append("ab\x80", 3, TextEncoding::getASCII()), TextDecodingException);
    EXPECT_EQ(text(ascii), "ab");
}

TEST(StringBuilder, WritesArgumentLists) {
    StringBuilder builder;
    // An empty builder gets only the name and ": ". After "(" no separator is added, after any
    // other text ", " comes first, and a leading underscore of the name is dropped.
    builder.appendArgumentName("x");
    EXPECT_EQ(text(builder), "x: ");
    StringBuilder call;
    call + "(";
    call.appendArgumentName("x");
    EXPECT_EQ(text(call), "(x: ");
    StringBuilder more;
    more + "f(a: 1";
    more.appendArgumentName("x");
    EXPECT_EQ(text(more), "f(a: 1, x: ");
    StringBuilder underscore;
    underscore.appendArgumentName("_value");
    EXPECT_EQ(text(underscore), "value: ");

    StringBuilder args;
    args + "f(";
    // Integers are written in decimal and then as zero-padded hex of their own width: -1 as an int
    // gives 0xFFFFFFFF, -2L gives sixteen digits, and strings are written in quotes.
    args.appendArgument("n", -1);
    args.appendArgument("u", 16u);
    args.appendArgument("s", String("t"));
    args.appendArgument("b", true);
    args.appendArgument("d", 2.0);
    args.appendArgument("l", -2L);
    EXPECT_EQ(text(args), "f(n: -1 0xFFFFFFFF, u: 16 0x00000010, s: \"t\", b: true, d: 2.0, l: -2 0xFFFFFFFFFFFFFFFE");
}

TEST(StringBuilder, EditsInPlace) {
    StringBuilder builder("abc");
    builder.insert(0, Char('x'));
    EXPECT_EQ(text(builder), "xabc");
    builder.insert(4, Char('y'));
    EXPECT_EQ(text(builder), "xabcy");
    Char const pair[] = {Char('1'), Char('2')};
    // Inserting two Chars at index 1 shifts "abcy" right, giving "x12abcy".
    builder.insert(1, pair, 2);
    EXPECT_EQ(text(builder), "x12abcy");
    // Everything from index 3 on is cut, leaving "x12".
    builder.deleteFrom(3);
    EXPECT_EQ(text(builder), "x12");
    builder.setLength(1);
    EXPECT_EQ(text(builder), "x");
    builder = "HeLLo";
    builder.toLowerCase();
    EXPECT_EQ(text(builder), "hello");
    builder.toUpperCase();
    // toUpperCase turns "hello" back into "HELLO" first, so replace has two 'L's to change.
    builder.replace(Char('L'), Char('_'));
    EXPECT_EQ(text(builder), "HE__O");
    EXPECT_EQ(builder.indexOf(Char('_')), 2u);
    // A search from index 4 starts past both '_' at indexes 2 and 3.
    EXPECT_EQ(builder.indexOf(Char('_'), 4), String::NOT_FOUND);
    EXPECT_EQ(builder.lastIndexOf(Char('_')), 3u);
    EXPECT_EQ(builder.lastIndexOf(Char('z')), String::NOT_FOUND);
    builder.clear();
    EXPECT_TRUE(builder.isEmpty());
    EXPECT_EQ(builder.getConstBuffer()[0], 0u);
}

// The Chars handed in may be part of the builder's own text: a growth frees that storage and an
// insert shifts it before the copy.
TEST(StringBuilder, AppendsAndInsertsPartsOfItsOwnText) {
    StringBuilder inlineText("abcdef");
    // "cde" at index 2 lies inside the text. The expected "acdebcdef" shows the original "cde" is
    // inserted, not Chars already moved by the shift.
    inlineText.insert(1, inlineText.getConstBuffer() + 2, 3);
    EXPECT_EQ(text(inlineText), "acdebcdef");

    std::string const alphabet = "abcdefghijklmnopqrstuvwxyz";
    std::string expected;
    StringBuilder grown;
    for (int i = 0; i < 12; ++i) {
        grown.append(alphabet.c_str());
        expected += alphabet;
    }
    // Twelve alphabets make 312 Chars held on the heap with a capacity of 512. Appending the whole
    // text needs 624, so the source lies in the block that the growth replaces.
    grown.append(grown.getConstBuffer(), int(grown.getLength()));  // 624 Chars: the heap block grows
    expected += expected;
    EXPECT_EQ(text(grown), expected);

    // Inserting 614 Chars at the front makes 1238, again beyond the capacity, with the source
    // inside the text being shifted.
    grown.insert(0, grown.getConstBuffer() + 10, int(grown.getLength()) - 10);  // grows again
    expected.insert(0, expected.substr(10));
    EXPECT_EQ(text(grown), expected);
}

TEST(StringBuilder, LongTextsGrowOnceWhenConstructed) {
    std::string const longText(1000, 'q');
    // 1000 Chars exceed the 128 inline ones, so the constructor grows the storage before copying.
    StringBuilder builder(longText.c_str());
    EXPECT_EQ(builder.getLength(), 1000u);
    EXPECT_EQ(text(builder), longText);
    StringBuilder copy{String(builder)};
    EXPECT_EQ(copy.getLength(), 1000u);
    std::u16string const units(300, u'w');
    // The UTF-16 constructor reads up to the zero unit, so 300 units give 300 Chars.
    StringBuilder wide(reinterpret_cast<unsigned short const*>(units.c_str()));
    EXPECT_EQ(wide.getLength(), 300u);
}

}  // namespace
}  // namespace base::core
