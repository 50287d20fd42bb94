/*
 * Tests String, text made of Chars held in a shared, reference-counted StringBuffer, where the
 * empty text normally has no buffer at all. The tests cover construction from each text form, and
 * how decoding stops at a zero or fails. They check comparison by code point against other Strings
 * and against zero-terminated UTF-8 decoded lazily. They also check searching with NOT_FOUND, case
 * handling limited to ASCII letters, splitting, conversion back to UTF-8 and UTF-16, number
 * parsing and formatting, and buffer sharing on copy and move.
 */
#include "base/core/String.h"

#include "base/core/NumberFormatException.h"
#include "base/core/StringBuilder.h"
#include "base/core/TextDecodingException.h"
#include "base/core/TextEncoding.h"
#include "CoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace base::core {
namespace {

using testing::codePoints;
using testing::expectThrowsWithMessage;

TEST(String, EmptyTextsHaveNoBuffer) {
    // Every one of these forms leaves the String without a buffer. That includes a null
    // StringBuffer pointer and String("\0b", 2), whose decoding stops at the first byte.
    std::vector<String> const empties = {String(), String(""), String(std::string()),
                                         String(static_cast<StringBuffer const*>(nullptr)), String("\0b", 2),
                                         String::EMPTY};
    for (String const& s : empties) {
        EXPECT_TRUE(s.isEmpty());
        EXPECT_EQ(s.getLength(), 0u);
        EXPECT_FALSE(s.getStringBuffer());
    }
}

TEST(String, DecodingStopsAtTheFirstZeroCharacter) {
    char const bytes[] = {'a', 0, 'b'};
    String const s(bytes, 3);
    EXPECT_EQ(s.getLength(), 1u);
    EXPECT_EQ(s, "a");
    // The std::string form stops at the first zero byte, not at its size.
    EXPECT_EQ(String(std::string("x\0y", 3)), "x");
    // A view is decoded over its full size, again up to the first zero character.
    EXPECT_EQ(String(std::string_view("xy\0z", 4)), "xy");
}

TEST(String, ConstructsFromEveryTextForm) {
    unsigned int const utf32[] = {0x48, 0x1F600, 0};
    unsigned short const utf16[] = {0x48, 0xD83D, 0xDE00, 0};
    String const expected = codePoints({0x48, 0x1F600});
    // The arrays are read up to their zero. The UTF-16 surrogate pair D83D DE00 becomes the single
    // Char 0x1F600, also when the length is given as 3 units.
    EXPECT_EQ(String(utf32), expected);
    EXPECT_EQ(String(utf16), expected);
    EXPECT_EQ(String(utf16, 3), expected);
    EXPECT_EQ(String("H\xF0\x9F\x98\x80"), expected);
    EXPECT_EQ(String(std::wstring(L"H\U0001F600")), expected);
    EXPECT_EQ(String("H\xF0\x9F\x98\x80", TextEncoding::getUTF8()), expected);
    // The byte form with UTF-16LE finds the end at the zero unit, not at the first zero byte,
    // which follows 0x48 right away.
    EXPECT_EQ(String(reinterpret_cast<char const*>(utf16), TextEncoding::getUTF16LE()), expected);
    EXPECT_EQ(String::createFromNativeCodePage("H\xF0\x9F\x98\x80"), expected);
    std::vector<Char> chars = {Char(0x48), Char(0x1F600)};
    EXPECT_EQ(String(chars.data(), 2), expected);
    EXPECT_EQ(String(chars), expected);
    // Chars are stored unchanged, even values that are no code points.
    unsigned int const junk[] = {0xFFFFFFFF, 0};
    EXPECT_EQ(String(junk)[0], 0xFFFFFFFFu);
}

TEST(String, ByteVectorBecomesDecimalDigits) {
    // Each byte is written as its decimal number with no separator or padding: {1, 23} gives "123"
    // and {0, 255} gives "0255".
    EXPECT_EQ(String(std::vector<unsigned char>{1, 23}), "123");
    EXPECT_EQ(String(std::vector<unsigned char>{0, 255}), "0255");
    EXPECT_TRUE(String(std::vector<unsigned char>{}).isEmpty());
}

TEST(String, MalformedInputLeavesTheStringUnbuilt) {
    // A lead byte at the end of the input reports an unexpected end. C0 AF, an overlong form of
    // '/', is refused as invalid.
    expectThrowsWithMessage<TextDecodingException>([] { String("a\xC3"); }, "Unexpected end of string");
    expectThrowsWithMessage<TextDecodingException>([] { String("a\xC0\xAF" "b"); }, "Invalid UTF8 encoding");
}

TEST(String, ComparesByCodePoint) {
    struct Case { char const* a; char const* b; int expected; };
    Case const cases[] = {{"ab", "abc", -1}, {"abc", "ab", 1}, {"ab", "ac", -1}, {"ab", "ab", 0}, {"", "", 0},
                          {"", "a", -1}, {"b", "a", 1}};
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        // The result of compareTo and each operator are checked against the sign of the expected
        // value.
        EXPECT_EQ(String(c.a).compareTo(String(c.b)), c.expected);
        EXPECT_EQ(String(c.a) < String(c.b), c.expected < 0);
        EXPECT_EQ(String(c.a) == String(c.b), c.expected == 0);
        EXPECT_EQ(String(c.a) >= String(c.b), c.expected >= 0);
    }
    // Chars compare unsigned: a value above 0x7FFFFFFF sorts last.
    EXPECT_EQ(codePoints({0x80000000u}).compareTo(String("a")), 1);
}

TEST(String, ComparesWithZeroTerminatedUtf8) {
    EXPECT_LT(String("a").compareTo("b"), 0);
    // Against UTF-8, a differing Char gives the difference of the two Chars, 'a' - 'c' = -2, while
    // a shorter side gives -1 or 1.
    EXPECT_EQ(String("a").compareTo("c"), 'a' - 'c');
    EXPECT_EQ(String("ab").compareTo("abc"), -1);
    EXPECT_EQ(String("abc").compareTo("ab"), 1);
    EXPECT_EQ(String("abc").compareTo(""), 1);
    EXPECT_EQ(String().compareTo(""), 0);
    // C3 A9 is decoded to the single Char 0xE9 before comparing, so the texts are equal.
    EXPECT_EQ(String("\xC3\xA9").compareTo("\xC3\xA9"), 0);
    EXPECT_TRUE(String("abc") == "abc");
    EXPECT_TRUE(String("abd") > "abc");
    EXPECT_EQ(String("ABC").compareToIgnoreCase("abc"), 0);
}

// Decoded one Char at a time: bytes after the first difference, or after this String's end, are
// never decoded, so malformed bytes there do not matter.
TEST(String, ComparesWithUtf8OnlyAsFarAsNeeded) {
    // The texts already differ at the first Char, so the FF after 'b' is never decoded.
    EXPECT_LT(String("a").compareTo("b\xFF"), 0);
    EXPECT_FALSE(String("a") == "b\xFF");
    EXPECT_TRUE(String("a") != "b\xC3");
    // The String ends while the UTF-8 text still has bytes, which gives -1 without decoding the
    // FF.
    EXPECT_EQ(String("a").compareTo("a\xFF"), -1);
    // After folding, 'B' sorts after 'a', so the comparison ends before 0x80.
    EXPECT_GT(String("B").compareToIgnoreCase("a\x80"), 0);
    EXPECT_EQ(String("a").compareTo("a\xC0\x80z"), 0);  // the zero Char ends the text
    // The first Chars match, so the FF is decoded at the second position and throws.
    expectThrowsWithMessage<TextDecodingException>([] { String("ab").compareTo("a\xFF"); }, "Invalid UTF8 encoding");
}

TEST(String, IgnoreCaseFoldsOnlyAsciiLetters) {
    EXPECT_EQ(String("ABC").compareToIgnoreCase(String("abc")), 0);
    EXPECT_NE(String("\xC3\x84").compareToIgnoreCase(String("\xC3\xA4")), 0);  // Ä and ä
    EXPECT_TRUE(String("Hello World").containsIgnoreCase(String("o wOR")));
    EXPECT_TRUE(String("Hello").startsWithIgnoreCase(String("hE")));
    EXPECT_TRUE(String("Hello").endsWithIgnoreCase(String("LLO")));
    // Only the ASCII B changes; Ä (C3 84) stays as it is.
    EXPECT_EQ(String("aB\xC3\x84z").asLowerCase(), "ab\xC3\x84z");
    EXPECT_EQ(String("aB\xC3\xA4z").asUpperCase(), "AB\xC3\xA4Z");
}

TEST(String, SearchesFollowTheNotFoundConvention) {
    String const abc("abc");
    EXPECT_EQ(String::NOT_FOUND, 0x7FFFFFFFul);
    // An empty needle is found at the start index when that index is inside the text or at its
    // end, as 3 in "abc", but not past the end, as in "ab". A bufferless empty String gives
    // NOT_FOUND even for an empty needle.
    EXPECT_EQ(abc.indexOf(String(), 3), 3u);
    EXPECT_EQ(String("ab").indexOf(String(), 3), String::NOT_FOUND);
    EXPECT_EQ(abc.indexOf(String("x"), 0), String::NOT_FOUND);
    EXPECT_EQ(abc.indexOf(String("bc"), 0), 1u);
    EXPECT_EQ(abc.indexOf(String("bc"), 2), String::NOT_FOUND);
    EXPECT_EQ(abc.indexOf(Char('c'), 1), 2u);
    EXPECT_EQ(abc.indexOf(Char('a'), 1), String::NOT_FOUND);
    EXPECT_EQ(String().indexOf(Char('a'), 0), String::NOT_FOUND);
    EXPECT_EQ(String().indexOf(String(), 0), String::NOT_FOUND);
    EXPECT_EQ(String("abca").lastIndexOf(Char('a')), 3u);
    EXPECT_EQ(abc.lastIndexOf(Char('z')), String::NOT_FOUND);
    // Indexes at or past the end, NOT_FOUND included, read as the zero Char.
    EXPECT_EQ(abc.getCharAt(String::NOT_FOUND), 0u);
    EXPECT_EQ(abc.getCharAt(3), 0u);
    EXPECT_EQ(String().getCharAt(0), 0u);
}

TEST(String, PrefixSuffixAndContainment) {
    String const text("hello");
    // The empty text is contained in any text, and the empty text starts with it.
    EXPECT_TRUE(text.contains(String()));
    EXPECT_TRUE(text.contains(String("ell")));
    EXPECT_FALSE(text.contains(String("hello!")));
    EXPECT_TRUE(text.startsWith(String("he")));
    EXPECT_FALSE(text.startsWith(String("el")));
    EXPECT_TRUE(text.endsWith(String("llo")));
    EXPECT_FALSE(text.endsWith(String("hello world")));
    EXPECT_TRUE(String().startsWith(String()));
}

TEST(String, ClassifiesCharacters) {
    EXPECT_TRUE(String().isBlank());
    EXPECT_TRUE(String(" \t\r\n").isBlank());
    EXPECT_FALSE(String(" x ").isBlank());
    // Digits do not count against upper or lower case.
    EXPECT_TRUE(String("AB1").isUpperCase());
    EXPECT_FALSE(String("aB").isUpperCase());
    EXPECT_TRUE(String("ab1").isLowerCase());
    EXPECT_TRUE(String("abc\x7F").isASCII());
    EXPECT_FALSE(String("\xC3\xA9").isASCII());
    // With no Chars, the empty text counts as upper case, lower case and ASCII alike.
    EXPECT_TRUE(String().isUpperCase() && String().isLowerCase() && String().isASCII());
}

TEST(String, Substrings) {
    String const abc("abc");
    // The end index is clamped to the length, so NOT_FOUND or 99 reads to the end. An end before
    // the start gives an empty result, and an empty range gives a String with no buffer.
    EXPECT_EQ(abc.substring(1, String::NOT_FOUND), "bc");
    EXPECT_TRUE(abc.substring(2, 1).isEmpty());
    EXPECT_EQ(abc.substring(0, 99), "abc");
    EXPECT_TRUE(abc.substring(3, 3).getStringBuffer() == nullptr);
    EXPECT_TRUE(String().substring(0, 5).isEmpty());
}

TEST(String, SeparatesIntoPieces) {
    struct Case { char const* text; char const* separator; unsigned long start; std::vector<std::string> pieces; };
    // A trailing separator adds no empty last piece, but empty pieces between separators and
    // before a leading one are kept. An empty separator gives one empty piece per Char, and the
    // start index skips the text before it.
    Case const cases[] = {
        {"a,b,,c,", ",", 0, {"a", "b", "", "c"}},
        {",a", ",", 0, {"", "a"}},
        {"a,b", ",", 2, {"b"}},
        {"", ",", 0, {}},
        {"a--b", "--", 0, {"a", "b"}},
        {"abc", "", 0, {"", "", ""}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        // The pre-filled "kept" shows that separate appends to the vector instead of clearing it.
        std::vector<String> out = {String("kept")};
        String(c.text).separate(out, String(c.separator), c.start);
        ASSERT_EQ(out.size(), c.pieces.size() + 1);
        EXPECT_EQ(out[0], "kept");
        for (size_t i = 0; i < c.pieces.size(); ++i)
            EXPECT_EQ(out[i + 1].getStdString(), c.pieces[i]);
        if (std::strlen(c.separator) == 1) {
            std::vector<String> byChar;
            String(c.text).separate(byChar, Char(uint32_t(c.separator[0])), c.start);
            // The Char form of separate must give the same number of pieces for one-character
            // separators.
            EXPECT_EQ(byChar.size(), c.pieces.size());
        }
    }
}

TEST(String, ReplaceSharesTheBufferWhenNothingChanges) {
    String const text("a.b.c");
    EXPECT_EQ(text.replace(Char('.'), Char('/')), "a/b/c");
    String const same = text.replace(Char('x'), Char('y'));
    // When no Char matches, the result shares the original buffer.
    EXPECT_EQ(same.getStringBuffer().get(), text.getStringBuffer().get());
}

TEST(String, EscapesXml) {
    EXPECT_EQ(String("a<b").asEscapedXmlString(), "a&lt;b");
    // All five XML special characters are escaped, the ampersand included.
    EXPECT_EQ(String("&<>\"'").asEscapedXmlString(), "&amp;&lt;&gt;&quot;&apos;");
    EXPECT_EQ(String("plain").asEscapedXmlString(), "plain");
    EXPECT_TRUE(String().asEscapedXmlString().isEmpty());
}

TEST(String, HashesWithDjb2) {
    // djb2 starts at 5381 and takes hash * 33 + c for each Char: 'a' (97) gives 5381 * 33 + 97 =
    // 177670.
    EXPECT_EQ(String().hash(), 5381u);
    EXPECT_EQ(String("a").hash(), 177670u);
    EXPECT_EQ(String("ab").hash(), (5381ull * 33 + 97) * 33 + 98);
}

TEST(String, ConvertsToUtf8AndUtf16) {
    String const text = codePoints({0x61, 0xE9, 0x1F600});
    EXPECT_EQ(text.getStdString(), "a\xC3\xA9\xF0\x9F\x98\x80");
    // UTF-16 writes 0x1F600 as the pair D83D DE00, so three Chars become four units.
    EXPECT_EQ(text.getUTF16LEString(), u"a\u00E9\U0001F600");
    std::u16string const be = text.getUTF16BEString();
    ASSERT_EQ(be.size(), 4u);
    EXPECT_EQ(be[0], 0x6100);  // the bytes 00 61, as the big-endian encoding writes them
    // Chars that UTF-8 cannot express are skipped.
    EXPECT_EQ(codePoints({0x61, 0x110000, 0x62}).getStdString(), "ab");
}

TEST(String, CopyBytesNeverCutsACharacter) {
    String const text("h\xC3\xA9llo");
    unsigned char target[8];
    std::memset(target, 0xAA, sizeof(target));
    // Four bytes hold "h", the two bytes of é and the terminator. The first 'l' would not fit, so
    // target[4] keeps its fill. With a null encoding the bytes come out as UTF-8.
    text.copyBytes(target, 4, nullptr);
    EXPECT_EQ(std::memcmp(target, "h\xC3\xA9\0", 4), 0);
    EXPECT_EQ(target[4], 0xAA);

    std::memset(target, 0xAA, sizeof(target));
    // A size of 0 writes nothing, not even a terminator.
    text.copyBytes(target, 0, TextEncoding::getUTF8());
    EXPECT_EQ(target[0], 0xAA);

    unsigned short units[4];
    std::memset(units, 0xAA, sizeof(units));
    codePoints({0x61, 0x1F600}).copyUTF16(units, 3);  // the pair does not fit beside the terminator
    // 'a' and the terminator use two of the three units. The pair would need two more units beside
    // the terminator, so it is left out.
    EXPECT_EQ(units[0], 0x61);
    EXPECT_EQ(units[1], 0);
    EXPECT_EQ(units[2], 0xAAAA);

    std::memset(units, 0xAA, sizeof(units));
    String("ab").copyUTF16BE(units, 1);  // only the terminator fits
    EXPECT_EQ(units[0], 0);
    EXPECT_EQ(units[1], 0xAAAA);
}

TEST(String, ParsesIntegers) {
    struct Case { char const* text; int radix; int64_t value; };
    // Whitespace around the number is skipped, and the two minus signs in "--5" cancel. Letters
    // are digits above radix 10 in either case. "4294967296" gives 0 from asInt32 but its exact
    // value from asInt64.
    Case const good[] = {{"  42\t", 10, 42}, {"--5", 10, 5}, {" -12 ", 10, -12}, {"ff", 16, 255}, {"FF", 16, 255},
                         {"7fffffff", 16, 2147483647}, {"4294967296", 10, 0}, {"z", 36, 35}, {"101", 2, 5}};
    for (auto const& c : good) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(String(c.text).asInt32(c.radix), int32_t(c.value));
        EXPECT_EQ(String(c.text).asInt64(c.radix), c.text == std::string("4294967296") ? 4294967296 : c.value);
    }
    // Empty or blank text, a lone sign, an inner space, trailing letters, and a digit that is
    // invalid in the radix ("2" in radix 2) all throw, with the text in the message.
    char const* const bad[] = {"", "-", "1 2", "12a", " ", "x1", "2"};
    for (char const* text : bad) {
        SCOPED_TRACE(text);
        int const radix = text == std::string("2") ? 2 : 10;
        expectThrowsWithMessage<NumberFormatException>([&] { String(text).asInt32(radix); },
                                                       StringBuilder() + "Invalid number: " + text);
    }
    // The unsigned parsers refuse a minus sign.
    EXPECT_THROW(String("-1").asUInt32(10), NumberFormatException);
    EXPECT_THROW(String("-1").asUInt64(10), NumberFormatException);
    EXPECT_EQ(String("4294967295").asUInt32(10), 4294967295u);
    EXPECT_EQ(String("18446744073709551615").asUInt64(10), 18446744073709551615ull);
    EXPECT_EQ(String("-9223372036854775808").asInt64(10), INT64_MIN);
    try {
        String("12x").asInt32(10);
        FAIL();
    } catch (NumberFormatException const& e) {
        // The exception keeps the text that failed to parse.
        EXPECT_EQ(e.getText(), "12x");
    }
}

TEST(String, ParsesDoublesWithoutErrors) {
    // asDouble reads the longest leading number and returns 0.0 when there is none instead of
    // throwing.
    EXPECT_EQ(String("3.5abc").asDouble(), 3.5);
    EXPECT_EQ(String("abc").asDouble(), 0.0);
    EXPECT_EQ(String(" -1e3").asDouble(), -1000.0);
    EXPECT_EQ(String("0.25").asFloat(), 0.25f);
}

TEST(String, FormatsNumbersAndTruth) {
    EXPECT_EQ(String::fromDouble(100000.0), "100000.0");
    // 1000000 reaches the exponent form of %g, and ".0" is still added after the exponent.
    EXPECT_EQ(String::fromDouble(1000000.0), "1e+06.0");
    EXPECT_EQ(String::fromDouble(1.0), "1.0");
    EXPECT_EQ(String::fromDouble(0.5), "0.5");
    EXPECT_EQ(String::fromDouble(1e20), "1e+20.0");
    EXPECT_EQ(String::fromFloat(0.1f), "0.1");
    EXPECT_EQ(String::fromInt(-255, 16), "-FF");
    // Radix 3 yields an empty String, as StringBuilder does.
    EXPECT_TRUE(String::fromInt(5, 3).isEmpty());
    EXPECT_EQ(String::fromBool(true), "true");
    EXPECT_EQ(String::fromBool(false), "false");
}

TEST(String, CopiesAndMovesShareOrTakeTheBuffer) {
    String a("text");
    String b = a;
    EXPECT_EQ(a.getStringBuffer().get(), b.getStringBuffer().get());
    // The copy shares the buffer, raising its count to 2. The move then passes b's reference to c,
    // so the count stays 2 and b is left empty.
    EXPECT_EQ(a.getStringBuffer()->getRefCount(), 2);
    String c = std::move(b);
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(a.getStringBuffer()->getRefCount(), 2);
    String& alias = c;
    c = alias;  // self-assignment changes nothing
    EXPECT_EQ(c, "text");
    c = String();
    // Assigning an empty String to c releases its reference, leaving only a's.
    EXPECT_EQ(a.getStringBuffer()->getRefCount(), 1);
}

TEST(String, ZeroLengthBufferCountsAsEmptyText) {
    Char* data = static_cast<Char*>(std::malloc(sizeof(Char)));
    data[0] = Char(0);
    String s;
    // The buffer has length 0 over a real allocation, so the String has a buffer and isEmpty is
    // false. Yet its length is 0, and it equals the bufferless empty String.
    s.assign(new StringBuffer(data, 0));
    EXPECT_FALSE(s.isEmpty());
    EXPECT_EQ(s.getLength(), 0u);
    EXPECT_EQ(s, String());
    EXPECT_TRUE(s.isBlank());
    EXPECT_EQ(StringBuilder().append(s).getLength(), 0u);
    // Searching in it gives NOT_FOUND even for an empty needle, unlike "abc" searched from index
    // 3.
    EXPECT_EQ(s.indexOf(String()), String::NOT_FOUND);
    EXPECT_EQ(s.indexOf(String("a")), String::NOT_FOUND);
    // As a needle it behaves like the empty text, found at index 1, the end of "a".
    EXPECT_EQ(String("a").indexOf(s, 1), 1u);
}

}  // namespace
}  // namespace base::core
