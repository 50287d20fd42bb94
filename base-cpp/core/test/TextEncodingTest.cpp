/*
 * Tests the TextEncoding implementations by encoding Chars into strings and decoding bytes through
 * memory streams. decodeSteps records each decodeChars result or error as the reference.
 * stringOrError builds a String from the bytes, which may take faster decoding paths, while
 * stringThroughStream repeats the builder's general stream loop, so fixed and random inputs show
 * both agree. Other tests round-trip every code point, check the limits of readString and
 * readStringUptoChar, and check the sizes each encoding reports. The last one runs conversions
 * through an encoding that keeps references to the streams it is given.
 */
#include "base/core/TextEncoding.h"

#include "base/core/EOSException.h"
#include "base/core/InputStream.h"
#include "base/core/OutputStream.h"
#include "base/core/SmartPtr.h"
#include "base/core/MemoryInputStream.h"
#include "base/core/StdStringOutputStream.h"
#include "base/core/StringBuilder.h"
#include "base/core/TextDecodingException.h"
#include "base/core/TextEncodingException.h"
#include "CoreTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace base::core {
namespace {

using testing::codePoints;
using testing::expectThrowsWithMessage;
using Bytes = std::vector<unsigned char>;

// Pairs an encoding with a label for SCOPED_TRACE. The order of allEncodings matches the rows of
// expected sizes in ReportsItsSizes.
struct NamedEncoding {
    char const* name;
    TextEncoding const* encoding;
};

std::vector<NamedEncoding> allEncodings() {
    return {{"ASCII", TextEncoding::getASCII()},       {"SafeASCII", TextEncoding::getSafeASCII()},
            {"ExtendedASCII", TextEncoding::getExtendedASCII()}, {"Latin1", TextEncoding::getLatin1()},
            {"UTF8", TextEncoding::getUTF8()},         {"UTF16LE", TextEncoding::getUTF16LE()},
            {"UTF16BE", TextEncoding::getUTF16BE()},   {"UTF32LE", TextEncoding::getUTF32LE()},
            {"UTF32BE", TextEncoding::getUTF32BE()}};
}

// Collects the bytes each Char encodes to. A Char the encoding skips adds no bytes, and one it
// refuses throws out of this helper.
Bytes encode(TextEncoding const* encoding, std::vector<uint32_t> const& chars) {
    std::string bytes;
    StdStringOutputStream out(&bytes);
    for (uint32_t c : chars)
        encoding->encodeChar(Char(c), &out);
    return Bytes(bytes.begin(), bytes.end());
}

// Every decoding step over the bytes, through a memory input stream: the reference for the
// decoding fast paths. "!" plus the message stands for an exception.
std::vector<std::string> decodeSteps(TextEncoding const* encoding, Bytes const& bytes) {
    std::vector<std::string> steps;
    MemoryInputStream in(bytes.data(), bytes.size(), encoding);
    try {
        // The loop ends when every byte is consumed, or when an error is recorded as the last
        // step.
        while (in.getPosition() != bytes.size()) {
            DecodedChars const d = encoding->decodeChars(&in);
            // A step is the first Char, followed by "+second" when decodeChars also returned a
            // second Char, as UTF-16 does for a high surrogate followed by a non-surrogate unit.
            std::string step = std::to_string(uint32_t(d.first));
            if (d.extraCount)
                step += "+" + std::to_string(uint32_t(d.second));
            steps.push_back(step);
        }
    } catch (EOSException const&) {
        steps.push_back("!EOS");
    } catch (Exception const& e) {
        steps.push_back("!" + e.getMessage().getStdString());
    }
    return steps;
}

// What a String built from the bytes holds, or "!" and the error.
std::string stringOrError(Bytes const& bytes, TextEncoding const* encoding) {
    try {
        // Each Char is listed as its number and a comma, the same form stringThroughStream gives,
        // so the two results compare as strings.
        String const s(bytes.data(), int(bytes.size()), encoding);
        std::string chars;
        for (unsigned long i = 0; i < s.getLength(); ++i)
            chars += std::to_string(uint32_t(s[i])) + ",";
        return chars;
    } catch (EOSException const&) {
        return "!EOS";
    } catch (Exception const& e) {
        return "!" + e.getMessage().getStdString();
    }
}

// The String a decoding step loop through the stream makes, as the builder's general path does.
std::string stringThroughStream(Bytes const& bytes, TextEncoding const* encoding) {
    std::string chars;
    MemoryInputStream in(bytes.data(), bytes.size(), encoding);
    try {
        while (in.getPosition() != bytes.size()) {
            // This calls the stream's decodeChars, while decodeSteps calls the encoding directly.
            DecodedChars const d = in.decodeChars(encoding);
            // A zero Char ends the text the way a String's decoding stops at zero. So does a zero
            // second Char, as in UTF-16BE D83D 0000.
            if (d.first == 0)
                break;
            chars += std::to_string(uint32_t(d.first)) + ",";
            if (d.extraCount) {
                if (d.second == 0)
                    break;
                chars += std::to_string(uint32_t(d.second)) + ",";
            }
        }
    } catch (EOSException const&) {
        return "!EOS";
    } catch (Exception const& e) {
        return "!" + e.getMessage().getStdString();
    }
    return chars;
}

struct DecodeCase {
    char const* name;
    TextEncoding const* encoding;
    Bytes bytes;
    std::vector<std::string> steps;
};

// For UTF-16, a lone or unpaired surrogate comes back as its own Char, with the following unit as
// second Char. An odd byte after a high surrogate is consumed without error, while an odd byte
// alone gives EOS. ASCII names a bad byte in hex, SafeASCII turns it into '?' (63), Latin-1 and
// Extended ASCII map each byte to its value, and UTF-32 passes any 32-bit value, even 0x110000 and
// FFFFFFFF.
std::vector<DecodeCase> decodeCases() {
    TextEncoding const* utf8 = TextEncoding::getUTF8();
    TextEncoding const* le = TextEncoding::getUTF16LE();
    TextEncoding const* be = TextEncoding::getUTF16BE();
    // UTF-8 accepts surrogate values and C0 80 as U+0000, but refuses other overlong forms,
    // continuation bytes as leads, leads from F5 up and values above 10FFFF. A three-byte lead
    // reads both continuations before checking them, so E2 41 ends as an unexpected end rather
    // than as invalid.
    return {
        {"utf8 two bytes", utf8, {0xC3, 0xA9}, {"233"}},
        {"utf8 max", utf8, {0xF4, 0x8F, 0xBF, 0xBF}, {"1114111"}},
        {"utf8 surrogate value", utf8, {0xED, 0xA0, 0x80}, {"55296"}},
        {"utf8 C0 80 is U+0000", utf8, {0xC0, 0x80}, {"0"}},
        {"utf8 lone lead at end", utf8, {0xC3}, {"!Unexpected end of string"}},
        {"utf8 three-byte cut", utf8, {0xE2, 0x82}, {"!Unexpected end of string"}},
        {"utf8 bad continuation", utf8, {0xC3, 0x41}, {"!Invalid UTF8 encoding"}},
        {"utf8 both continuations read first", utf8, {0xE2, 0x41}, {"!Unexpected end of string"}},
        {"utf8 continuation as lead", utf8, {0xBF}, {"!Invalid UTF8 encoding"}},
        {"utf8 F8 lead", utf8, {0xF8, 0x80, 0x80, 0x80}, {"!Invalid UTF8 encoding"}},
        {"utf8 FF lead", utf8, {0xFF}, {"!Invalid UTF8 encoding"}},
        {"utf8 overlong slash", utf8, {0x61, 0xC0, 0xAF, 0x62}, {"97", "!Invalid UTF8 encoding"}},
        {"utf8 overlong C1", utf8, {0xC1, 0xBF}, {"!Invalid UTF8 encoding"}},
        {"utf8 overlong three bytes", utf8, {0xE0, 0x80, 0xAF}, {"!Invalid UTF8 encoding"}},
        {"utf8 overlong three-byte zero", utf8, {0xE0, 0x80, 0x80}, {"!Invalid UTF8 encoding"}},
        {"utf8 overlong four bytes", utf8, {0xF0, 0x8F, 0xBF, 0xBF}, {"!Invalid UTF8 encoding"}},
        {"utf8 above 10FFFF", utf8, {0xF4, 0x90, 0x80, 0x80}, {"!Invalid UTF8 encoding"}},
        {"utf8 F7 lead", utf8, {0xF7, 0xBF, 0xBF, 0xBF}, {"!Invalid UTF8 encoding"}},
        {"utf16le pair", le, {0x3D, 0xD8, 0x00, 0xDE}, {"128512"}},
        {"utf16le high then letter", le, {0x3D, 0xD8, 0x41, 0x00}, {"55357+65"}},
        {"utf16le high at end", le, {0x3D, 0xD8}, {"55357"}},
        {"utf16le high then odd byte", le, {0x3D, 0xD8, 0x41}, {"55357"}},
        {"utf16le lone low", le, {0x00, 0xDC}, {"56320"}},
        {"utf16le odd byte", le, {0x41, 0x00, 0x42}, {"65", "!EOS"}},
        {"utf16be pair", be, {0xD8, 0x3D, 0xDE, 0x00}, {"128512"}},
        {"utf16be high then zero", be, {0xD8, 0x3D, 0x00, 0x00}, {"55357+0"}},
        {"ascii high byte", TextEncoding::getASCII(), {0x41, 0x80}, {"65", "!Invalid ASCII byte: 80"}},
        {"ascii FF", TextEncoding::getASCII(), {0xFF}, {"!Invalid ASCII byte: FF"}},
        {"safe ascii", TextEncoding::getSafeASCII(), {0xE9, 0x41}, {"63", "65"}},
        {"latin1", TextEncoding::getLatin1(), {0xE9, 0xFF}, {"233", "255"}},
        {"extended ascii", TextEncoding::getExtendedASCII(), {0x80}, {"128"}},
        {"utf32le", TextEncoding::getUTF32LE(), {0x00, 0x00, 0x11, 0x00}, {"1114112"}},
        {"utf32be", TextEncoding::getUTF32BE(), {0xFF, 0xFF, 0xFF, 0xFF, 0x00}, {"4294967295", "!EOS"}},
    };
}

TEST(TextEncoding, DecodesAndRefusesMalformedInput) {
    for (auto const& c : decodeCases()) {
        SCOPED_TRACE(c.name);
        // The steps must match exactly, order and error text included.
        EXPECT_EQ(decodeSteps(c.encoding, c.bytes), c.steps);
        // The String constructors (with their fast paths) agree with decoding step by step.
        EXPECT_EQ(stringOrError(c.bytes, c.encoding), stringThroughStream(c.bytes, c.encoding));
    }
}

TEST(TextEncoding, FastPathsMatchTheStreamPathOnRandomBytes) {
    // A fixed seed makes every run test the same 50000 inputs.
    std::mt19937 random(12345);
    // Bytes biased towards the interesting lead and continuation ranges.
    unsigned char const alphabet[] = {0x00, 0x2F, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0xA0, 0xAF, 0xBF, 0xC0, 0xC1, 0xC2,
                                      0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFF, 0xD8, 0xDC, 0x3D};
    TextEncoding const* const encodings[] = {TextEncoding::getUTF8(), TextEncoding::getUTF16LE(),
                                             TextEncoding::getUTF16BE()};
    for (int i = 0; i < 50000; ++i) {
        // Lengths run from 0 to 8 bytes. About one byte in four is fully random; the rest come
        // from the alphabet.
        Bytes bytes(random() % 9);
        for (auto& b : bytes)
            b = (random() % 4 == 0) ? static_cast<unsigned char>(random()) : alphabet[random() % sizeof(alphabet)];
        for (TextEncoding const* encoding : encodings) {
            std::string const fast = stringOrError(bytes, encoding);
            std::string const general = stringThroughStream(bytes, encoding);
            // A mismatch reports the bytes in decimal and ends the test at the first one.
            if (fast != general) {
                std::string hex;
                for (unsigned char b : bytes)
                    hex += std::to_string(b) + " ";
                FAIL() << "bytes " << hex << ": " << fast << " against " << general;
            }
        }
    }
}

// Every code point, one at a time, through each Unicode encoding and back.
TEST(TextEncoding, EveryCodePointRoundTrips) {
    TextEncoding const* const encodings[] = {TextEncoding::getUTF8(), TextEncoding::getUTF16LE(),
                                             TextEncoding::getUTF16BE(), TextEncoding::getUTF32LE(),
                                             TextEncoding::getUTF32BE()};
    for (TextEncoding const* encoding : encodings) {
        std::string bytes;
        StdStringOutputStream out(&bytes);
        uint32_t failures = 0;
        // Surrogate values are included. Each encoding here must give every value back alone, with
        // no second Char, after consuming exactly the bytes written.
        for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
            // The same output stream is reused, so its string is cleared before each Char.
            bytes.clear();
            encoding->encodeChar(Char(c), &out);
            MemoryInputStream in(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(), encoding);
            DecodedChars const d = encoding->decodeChars(&in);
            if (d.first != c || d.extraCount != 0 || in.getPosition() != bytes.size())
                ++failures;
        }
        EXPECT_EQ(failures, 0u);
    }
}

TEST(TextEncoding, RoundTripsWholeTextsThroughStrings) {
    std::vector<Char> all;
    // The loop starts at 1 because a zero Char would end the text in the String constructors.
    for (uint32_t c = 1; c <= 0x10FFFF; ++c)
        if (c < 0xD800 || c > 0xDFFF)  // lone surrogates do not survive UTF-16 as one Char
            all.push_back(Char(c));
    String const text(all);
    EXPECT_EQ(String(text.getStdString()), text);
    std::u16string const le = text.getUTF16LEString();
    // The LE units go through the unsigned short constructor with a unit count. The BE string goes
    // through the byte constructor, so its length is doubled to a byte count.
    EXPECT_EQ(String(reinterpret_cast<unsigned short const*>(le.data()), int(le.size())), text);
    std::u16string const be = text.getUTF16BEString();
    EXPECT_EQ(String(be.data(), int(be.size() * 2), TextEncoding::getUTF16BE()), text);
    std::string utf32;
    StdStringOutputStream out(&utf32);
    TextEncoding::getUTF32BE()->writeString(text, &out);
    EXPECT_EQ(String(utf32.data(), int(utf32.size()), TextEncoding::getUTF32BE()), text);
}

TEST(TextEncoding, EncodesAndRefusesUnencodableChars) {
    EXPECT_EQ(encode(TextEncoding::getUTF8(), {0x1F600}), (Bytes{0xF0, 0x9F, 0x98, 0x80}));
    // UTF-8 writes nothing for a value above 10FFFF.
    EXPECT_EQ(encode(TextEncoding::getUTF8(), {0x110000}), Bytes{});
    EXPECT_EQ(encode(TextEncoding::getUTF8(), {0xE9, 0x20AC}), (Bytes{0xC3, 0xA9, 0xE2, 0x82, 0xAC}));
    EXPECT_EQ(encode(TextEncoding::getUTF16LE(), {0x1F600}), (Bytes{0x3D, 0xD8, 0x00, 0xDE}));
    EXPECT_EQ(encode(TextEncoding::getUTF16BE(), {0x1F600, 0x41}), (Bytes{0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x41}));
    EXPECT_EQ(encode(TextEncoding::getUTF32BE(), {0x1F600}), (Bytes{0x00, 0x01, 0xF6, 0x00}));
    // Latin-1 and SafeASCII write '?' for a Char they cannot hold. ASCII and Extended ASCII throw
    // instead, with the Char in the message.
    EXPECT_EQ(encode(TextEncoding::getLatin1(), {0xE9, 0x20AC}), (Bytes{0xE9, '?'}));
    EXPECT_EQ(encode(TextEncoding::getSafeASCII(), {0x41, 0xE9}), (Bytes{0x41, '?'}));
    EXPECT_EQ(encode(TextEncoding::getExtendedASCII(), {0xFF}), Bytes{0xFF});
    expectThrowsWithMessage<TextEncodingException>([] { encode(TextEncoding::getExtendedASCII(), {0x20AC}); },
                                                   String("Character '\xE2\x82\xAC' cannot be encoded in Extended ASCII format"));
    expectThrowsWithMessage<TextEncodingException>([] { encode(TextEncoding::getASCII(), {0xE9}); },
                                                   String("Character '\xC3\xA9' cannot be encoded in ASCII format"));
}

TEST(TextEncoding, ReadStringHonoursItsLimit) {
    Bytes const bytes = {0x61, 0x00, 0x62, 0x63};
    TextEncoding const* utf8 = TextEncoding::getUTF8();
    // A limit of 0 or a negative value other than -1 reads nothing and leaves the position at 0;
    // -1 reads to the end.
    for (int limit : {0, -5}) {
        MemoryInputStream in(bytes.data(), bytes.size(), utf8);
        EXPECT_TRUE(utf8->readString(&in, limit).isEmpty());
        EXPECT_EQ(in.getPosition(), 0u);
    }
    {
        MemoryInputStream in(bytes.data(), bytes.size(), utf8);
        EXPECT_EQ(utf8->readString(&in, -1), "abc");  // the zero character is dropped
    }
    {
        MemoryInputStream in(bytes.data(), bytes.size(), utf8);
        // The zero Char is read and dropped without counting. A limit of 2 therefore reads 'a',
        // the zero and 'b', and stops at position 3.
        EXPECT_EQ(utf8->readString(&in, 2), "ab");
        EXPECT_EQ(in.getPosition(), 3u);
    }
    {
        Bytes const pair = {0x3D, 0xD8, 0x41, 0x00};
        MemoryInputStream in(pair.data(), pair.size(), TextEncoding::getUTF16LE());
        // The step returns the high surrogate with 'A' as a second Char, and a limit of 1 keeps
        // only the first.
        EXPECT_EQ(TextEncoding::getUTF16LE()->readString(&in, 1), codePoints({0xD83D}));
    }
    {
        Bytes const bad = {0x61, 0xC3};
        MemoryInputStream in(bad.data(), bad.size(), utf8);
        EXPECT_THROW(utf8->readString(&in, -1), TextDecodingException);
    }
    {
        // More than one block of gathered Chars.
        std::string const longText(10000, 'x');
        MemoryInputStream in(reinterpret_cast<unsigned char const*>(longText.data()), longText.size(), utf8);
        EXPECT_EQ(utf8->readString(&in, -1), String(longText));
    }
}

TEST(TextEncoding, ReadStringUptoCharStopsAtTheTerminator) {
    TextEncoding const* utf8 = TextEncoding::getUTF8();
    Bytes const lines = {0x61, 0x62, 0x63, 0x0A, 0x64, 0x65, 0x66};
    MemoryInputStream in(lines.data(), lines.size(), utf8);
    EXPECT_EQ(utf8->readStringUptoChar(&in, Char(0x0A), -1), "abc");
    // The terminator is consumed but not returned, so the next read starts after it.
    EXPECT_EQ(in.getPosition(), 4u);
    EXPECT_EQ(utf8->readStringUptoChar(&in, Char(0x0A), -1), "def");
    // At the end of the stream an empty String comes back rather than an error.
    EXPECT_TRUE(utf8->readStringUptoChar(&in, Char(0x0A), -1).isEmpty());

    Bytes const limited = {0x61, 0x62, 0x63};
    MemoryInputStream short1(limited.data(), limited.size(), utf8);
    EXPECT_EQ(utf8->readStringUptoChar(&short1, Char(0x0A), 2), "ab");
    MemoryInputStream none(limited.data(), limited.size(), utf8);
    // A limit of 0 reads nothing and leaves the position at 0.
    EXPECT_TRUE(utf8->readStringUptoChar(&none, Char(0x0A), 0).isEmpty());
    EXPECT_EQ(none.getPosition(), 0u);

    Bytes const pair = {0x3D, 0xD8, 0x0A, 0x00, 0x41, 0x00};
    MemoryInputStream split(pair.data(), pair.size(), TextEncoding::getUTF16LE());
    // The line feed arrives as the second Char of the unpaired high surrogate's step and still
    // ends the text, leaving only 0xD83D.
    EXPECT_EQ(TextEncoding::getUTF16LE()->readStringUptoChar(&split, Char(0x0A), -1), codePoints({0xD83D}));
}

TEST(TextEncoding, MeasuresZeroTerminatedTexts) {
    unsigned char const utf16[] = {0x41, 0x00, 0x00, 0x00};
    // The length counts bytes up to a zero of the encoding's unit width: one UTF-16 unit is 2
    // bytes, and a UTF-32 text made only of its terminator is 0.
    EXPECT_EQ(TextEncoding::getUTF16LE()->getByteLength(utf16), 2);
    uint32_t const utf32[] = {0};
    EXPECT_EQ(TextEncoding::getUTF32LE()->getByteLength(utf32), 0);
    EXPECT_EQ(TextEncoding::getLatin1()->getByteLength("abc"), 3);
    EXPECT_EQ(TextEncoding::utf16ByteLen(utf16), 2);
    EXPECT_EQ(TextEncoding::utf32ByteLen(utf32), 0);
}

TEST(TextEncoding, ReportsItsSizes) {
    struct Sizes { int min, max; };
    Sizes const expected[] = {{1, 1}, {1, 1}, {1, 1}, {1, 4}, {1, 4}, {2, 2}, {2, 2}, {4, 4}, {4, 4}};
    auto const encodings = allEncodings();
    for (size_t i = 0; i < encodings.size(); ++i) {
        SCOPED_TRACE(encodings[i].name);
        EXPECT_EQ(encodings[i].encoding->getMinBytesPerChar(), expected[i].min);
        EXPECT_EQ(encodings[i].encoding->getMaxBytesPerChar(), expected[i].max);
    }
    EXPECT_EQ(TextEncoding::getUTF16(), TextEncoding::getUTF16LE());
    EXPECT_EQ(TextEncoding::getOSDefault(), TextEncoding::getUTF8());
    EXPECT_EQ(TextEncoding::getOSAPIDefault(), TextEncoding::getUTF8());
    // String storage is reported as UTF-32LE.
    EXPECT_EQ(TextEncoding::getStringEncoding(), TextEncoding::getUTF32LE());
}

TEST(TextEncoding, WritesZeroTerminatedUtf8InAnyEncoding) {
    std::string bytes;
    StdStringOutputStream out(&bytes);
    // The input is zero-terminated UTF-8 whatever the target encoding: C3 A9 is decoded to é and
    // written as the UTF-16BE unit 00 E9.
    TextEncoding::getUTF16BE()->writeString("\xC3\xA9", &out);
    EXPECT_EQ(bytes, std::string("\x00\xE9", 2));
    bytes.clear();
    TextEncoding::getUTF8()->writeString("", &out);
    EXPECT_TRUE(bytes.empty());
    expectThrowsWithMessage<TextDecodingException>([&] { TextEncoding::getLatin1()->writeString("ab\xFF", &out); },
                                                   "Invalid UTF8 encoding");
    // The bytes written before the invalid FF stay in the output.
    EXPECT_EQ(bytes, "ab");
}

// UTF-8 by an encoding that holds every stream it is given in a SmartPtr while it works on it.
class HoldingEncoding : public TextEncoding {
public:
    void encodeChar(Char c, OutputStream* out) const override {
        // Wrapping the raw pointer takes a reference that is dropped when the function returns.
        SmartPtr<OutputStream> const held(out);
        getUTF8()->encodeChar(c, held.get());
    }
    DecodedChars decodeChars(InputStream* in) const override {
        SmartPtr<InputStream> const held(in);
        return getUTF8()->decodeChars(held.get());
    }
    int getMinBytesPerChar() const override { return 1; }
    int getMaxBytesPerChar() const override { return 4; }
    // Lengths of zero-terminated texts are measured as UTF-8.
    int64_t getByteLength(void const* text) const override { return getUTF8()->getByteLength(text); }
};

// The conversions build their streams on the stack; a reference taken and dropped by the
// encoding must leave them alone.
TEST(TextEncoding, ConversionsSurviveAnEncodingThatHoldsTheirStreams) {
    HoldingEncoding const holding;
    // Each conversion passes the encoding a stream of its own. Results matching plain UTF-8 show
    // the streams kept working after the held reference was dropped.
    EXPECT_EQ(String("h\xc3\xa9", 3, &holding), codePoints({'h', 0xE9}));
    String const text("\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(text.getUTF16String(&holding), text.getUTF16String(TextEncoding::getUTF8()));
    unsigned char target[8] = {};
    String("ab").copyBytes(target, sizeof target, &holding);
    // copyBytes writes "ab" followed by a zero terminator.
    EXPECT_EQ(Bytes(target, target + 3), (Bytes{'a', 'b', 0}));
    std::string written;
    StdStringOutputStream out(&written);
    // The test's own stream also lives on the stack, and allocatedOnStack is called on it before
    // the encoding takes and drops its reference.
    out.allocatedOnStack();
    holding.writeString("x\xc3\xa9", &out);
    EXPECT_EQ(written, "x\xc3\xa9");
}

}  // namespace
}  // namespace base::core
