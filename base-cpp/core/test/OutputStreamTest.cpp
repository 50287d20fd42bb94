/*
 * Tests the writers of OutputStream through RecordingOutputStream, which keeps every byte written,
 * and also MemoryOutputStream and StdStringOutputStream. The helper written builds a recording
 * stream with a given byte order, runs a write callback on it and returns the bytes. Each case
 * therefore states only the big-endian bytes and derives the little-endian ones by reversal. Text
 * tests compare a StringBuilder written directly against the same text written as a String. They
 * do so on success and also when the encoding or the target capacity makes the write fail partway.
 */
#include "base/core/IOException.h"
#include "base/core/MemoryOutputStream.h"
#include "base/core/StdStringOutputStream.h"
#include "base/core/StringBuilder.h"
#include "base/core/TextEncodingException.h"
#include "CoreTestSupport.h"
#include "OrderedMemoryInputStream.h"
#include "RecordingOutputStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace base::core {
namespace {

using testing::codePoints;
using testing::expectThrowsWithMessage;
using testing::RecordingOutputStream;
using Bytes = std::vector<uint8_t>;

Bytes written(EndianMode order, std::function<void(OutputStream&)> const& write) {
    RecordingOutputStream out(order);
    write(out);
    return out.bytes();
}

Bytes reversed(Bytes const& b) { return Bytes(b.rbegin(), b.rend()); }

TEST(OutputStream, WritesTypedValuesInBothByteOrders) {
    struct Case {
        char const* name;
        Bytes big;
        std::function<void(OutputStream&)> be, le, native, ordered, byDefault;
    };
    Case const cases[] = {
        {"int16 -2", {0xFF, 0xFE}, [](OutputStream& o) { o.writeInt16BE(-2); },
         [](OutputStream& o) { o.writeInt16LE(-2); }, [](OutputStream& o) { o.writeInt16Native(-2); },
         [](OutputStream& o) { o.writeInt16(-2, EndianMode::BIG); }, [](OutputStream& o) { o.writeInt16(int16_t(-2)); }},
        {"int32 258", {0x00, 0x00, 0x01, 0x02}, [](OutputStream& o) { o.writeInt32BE(258); },
         [](OutputStream& o) { o.writeInt32LE(258); }, [](OutputStream& o) { o.writeInt32Native(258); },
         [](OutputStream& o) { o.writeInt32(258, EndianMode::BIG); }, [](OutputStream& o) { o.writeInt32(258); }},
        {"int64", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08},
         [](OutputStream& o) { o.writeInt64BE(0x0102030405060708); },
         [](OutputStream& o) { o.writeInt64LE(0x0102030405060708); },
         [](OutputStream& o) { o.writeInt64Native(0x0102030405060708); },
         [](OutputStream& o) { o.writeInt64(0x0102030405060708, EndianMode::BIG); },
         [](OutputStream& o) { o.writeInt64(int64_t(0x0102030405060708)); }},
        {"float 1.0", {0x3F, 0x80, 0x00, 0x00}, [](OutputStream& o) { o.writeFloatBE(1.0f); },
         [](OutputStream& o) { o.writeFloatLE(1.0f); }, [](OutputStream& o) { o.writeFloatNative(1.0f); },
         [](OutputStream& o) { o.writeFloat(1.0f, EndianMode::BIG); }, [](OutputStream& o) { o.writeFloat(1.0f); }},
        {"double 1.0", {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, [](OutputStream& o) { o.writeDoubleBE(1.0); },
         [](OutputStream& o) { o.writeDoubleLE(1.0); }, [](OutputStream& o) { o.writeDoubleNative(1.0); },
         [](OutputStream& o) { o.writeDouble(1.0, EndianMode::BIG); }, [](OutputStream& o) { o.writeDouble(1.0); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case lists big-endian bytes, so the little-endian form is their reverse: -2 as
        // int16 is FF FE big and FE FF little.
        Bytes const little = reversed(c.big);
        // An explicit BE or LE writer ignores the stream's own order, hence the opposite order on
        // the stream here and in the next line.
        EXPECT_EQ(written(EndianMode::LITTLE, c.be), c.big);
        EXPECT_EQ(written(EndianMode::BIG, c.le), little);
        // The native writer is expected to give little-endian bytes whatever the stream's order,
        // so this line assumes a little-endian host.
        EXPECT_EQ(written(EndianMode::BIG, c.native), little);
        EXPECT_EQ(written(EndianMode::LITTLE, c.ordered), c.big);
        // Writers without an order argument follow the order the stream was made with.
        EXPECT_EQ(written(EndianMode::BIG, c.byDefault), c.big);
        EXPECT_EQ(written(EndianMode::LITTLE, c.byDefault), little);
    }
}

TEST(OutputStream, WritesBinaryStrings) {
    struct Case {
        char const* name;
        EndianMode order;
        String text;
        Bytes bytes;
    };
    // The 4-byte header holds the length. For text with any non-ASCII char, its top bit is set and
    // the length counts UTF-16 units. In the surrogate pair case, U+1F600 becomes D83D DE00 with
    // length 2.
    Case const cases[] = {
        {"empty", EndianMode::BIG, String(), {0, 0, 0, 0}},
        {"ASCII", EndianMode::BIG, String("AB"), {0, 0, 0, 2, 0x41, 0x42}},
        {"UTF-16", EndianMode::BIG, codePoints({0xE9}), {0x80, 0, 0, 1, 0x00, 0xE9}},
        {"surrogate pair", EndianMode::BIG, codePoints({0x1F600}), {0x80, 0, 0, 2, 0xD8, 0x3D, 0xDE, 0x00}},
        {"little-endian header", EndianMode::LITTLE, codePoints({0xE9}), {1, 0, 0, 0x80, 0x00, 0xE9}},
    };
    // In the little-endian case only the header is reversed, to 01 00 00 80; the UTF-16 unit still
    // comes out as 00 E9.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written(c.order, [&](OutputStream& o) { o.writeBinaryString(c.text); }), c.bytes);
    }
}

TEST(OutputStream, BinaryStringsRoundTrip) {
    std::vector<Char> mixed;
    // 0x10000 and 0x10FFFF each need a surrogate pair, while 0x7F and 0x80 sit on the ASCII
    // boundary.
    for (uint32_t c : {0x41u, 0x7Fu, 0x80u, 0xE9u, 0x20ACu, 0xFFFFu, 0x10000u, 0x10FFFFu})
        mixed.push_back(Char(c));
    String const texts[] = {String(), String("plain text"), String(mixed), String(std::string(3000, 'q')),
                            String(std::vector<Char>(700, Char(0x20AC)))};
    for (EndianMode order : {EndianMode::BIG, EndianMode::LITTLE}) {
        for (String const& text : texts) {
            Bytes const bytes = written(order, [&](OutputStream& o) { o.writeBinaryString(text); });
            testing::OrderedMemoryInputStream in(bytes, order);
            EXPECT_EQ(in.readBinaryString(), text);
            // Reading must consume exactly the bytes written, no more and no fewer.
            EXPECT_EQ(in.getPosition(), bytes.size());
        }
    }
}

TEST(OutputStream, WritesBoolsAndLines) {
    EXPECT_EQ(written(EndianMode::BIG, [](OutputStream& o) { o.writeBool(true); o.writeBool(false); }), (Bytes{1, 0}));
    RecordingOutputStream utf16(EndianMode::BIG, TextEncoding::getUTF16LE());
    utf16.writeLine("ab");
    // UTF-16LE gives each char, the newline included, as two bytes, low byte first.
    EXPECT_EQ(utf16.bytes(), (Bytes{0x61, 0, 0x62, 0, 0x0A, 0}));
    // A builder line goes out in the stream's default encoding as x and one newline byte. The
    // explicit UTF-16BE line encodes its newline as 00 0A too, and the bare writeLine adds one
    // more 0A.
    EXPECT_EQ(written(EndianMode::BIG, [](OutputStream& o) {
                  StringBuilder b("x");
                  o.writeLine(b);
                  o.writeLine(String("y"), TextEncoding::getUTF16BE());
                  o.writeLine();
              }),
              (Bytes{'x', 0x0A, 0, 'y', 0, 0x0A, 0x0A}));
}

TEST(OutputStream, CharThatTheEncodingCannotHoldWritesNothing) {
    RecordingOutputStream ascii(EndianMode::BIG, TextEncoding::getASCII());
    EXPECT_THROW(ascii.writeChar(Char(0x20AC)), TextEncodingException);
    // The failing char must leave no partial bytes behind.
    EXPECT_TRUE(ascii.bytes().empty());
}

TEST(OutputStream, WritesBuildersOfAnyLengthAndKeepsWhatPrecedesAFailure) {
    StringBuilder longText;
    for (int i = 0; i < 1500; ++i)
        longText.append(Char(i % 3 == 0 ? 0x20AC : 0x41 + i % 26));
    for (uint32_t odd : {0xD800u, 0xDFFFu, 0x10FFFFu, 0x110000u, 0xFFFFFFFFu, 0u})
        longText.append(Char(odd));
    // Char by Char through the encoding, as a String is written.
    std::string expected;
    StdStringOutputStream reference(&expected);
    reference.writeString(String(longText));
    std::string utf8;
    StdStringOutputStream out(&utf8);
    // The builder, lone surrogates and values past 0x10FFFF included, must encode exactly as its
    // String copy does.
    out.writeString(longText);
    EXPECT_EQ(utf8, expected);
    // 500 euro signs at three bytes each plus 1000 one-byte letters already make 2500 bytes,
    // before the six odd chars add theirs.
    EXPECT_GT(utf8.size(), 2500u);

    RecordingOutputStream ascii(EndianMode::BIG, TextEncoding::getASCII());
    StringBuilder mixed("ab");
    mixed.append(Char(0x20AC));
    mixed.append(Char('c'));
    EXPECT_THROW(ascii.writeString(mixed), TextEncodingException);
    // The bytes before the failing char stay written.
    EXPECT_EQ(ascii.bytes(), (Bytes{'a', 'b'}));
}

// A memory block refuses a write that does not fit whole: a builder must still fill it as far as
// the same text written as a String does.
TEST(OutputStream, BuilderOnAFullTargetKeepsTheBytesThatFitted) {
    StringBuilder text;
    for (int i = 0; i < 700; ++i)
        text.append(Char(i % 5 == 0 ? 0xE9 : 0x61 + i % 26));
    for (TextEncoding const* encoding : {TextEncoding::getUTF8(), TextEncoding::getUTF16LE(), TextEncoding::getLatin1()}) {
        for (uint64_t capacity : {uint64_t(5), uint64_t(511), uint64_t(600)}) {
            SCOPED_TRACE(std::to_string(capacity));
            std::vector<uint8_t> fromString(capacity), fromBuilder(capacity);
            // Two identical targets let the builder's partial output be compared byte for byte
            // with the String's.
            MemoryOutputStream stringTarget(fromString.data(), capacity, encoding);
            MemoryOutputStream builderTarget(fromBuilder.data(), capacity, encoding);
            EXPECT_THROW(stringTarget.writeString(String(text)), IOException);
            EXPECT_THROW(builderTarget.writeString(text), IOException);
            EXPECT_GE(builderTarget.getPosition() + 1, capacity);  // a UTF-16 unit fits whole or not at all
            EXPECT_EQ(builderTarget.getPosition(), stringTarget.getPosition());
            EXPECT_EQ(fromBuilder, fromString);
        }
    }
}

TEST(OutputStreamDeathTest, UnknownByteOrderAborts) {
    RecordingOutputStream out;
    // EndianMode(2) is neither BIG nor LITTLE, so the write must end the process with this
    // message.
    EXPECT_DEATH(out.writeInt32(1, EndianMode(2)), "Illegal state: Unknown endian mode");
}

TEST(MemoryOutputStream, StopsAtTheEndOfItsBlock) {
    uint8_t block[4] = {};
    MemoryOutputStream out(block, sizeof block, nullptr);
    out.writeInt32BE(0x01020304);
    EXPECT_EQ(out.getPosition(), 4u);
    // A first byte of 1 confirms big-endian order.
    EXPECT_EQ(block[0], 1);
    expectThrowsWithMessage<IOException>([&] { out.writeByte(9); }, "End of valid memory area reached");
    EXPECT_EQ(out.getPosition(), 4u);

    uint8_t fresh[4] = {};
    MemoryOutputStream other(fresh, sizeof fresh, nullptr);
    uint8_t const five[5] = {1, 2, 3, 4, 5};
    expectThrowsWithMessage<IOException>([&] { other.writeBytes(five, 5); }, "End of valid memory area reached");
    // A write that does not fit whole is refused before any byte is copied, so the position and
    // the block stay untouched.
    EXPECT_EQ(other.getPosition(), 0u);
    EXPECT_EQ(fresh[0], 0);
    // A length near 2^64 must not wrap around the capacity check.
    EXPECT_THROW(other.writeBytes(five, UINT64_MAX), IOException);
    // A zero-length write succeeds and moves nothing.
    other.writeBytes(five, 0);
    EXPECT_EQ(other.getPosition(), 0u);
}

TEST(StdStringOutputStream, AppendsUtf8) {
    std::string target = "x";
    StdStringOutputStream out(&target);
    out.allocatedOnStack();
    // The text is appended after the existing x, and U+00E9 encodes as C3 A9 in UTF-8.
    out.writeString(codePoints({0xE9}));
    EXPECT_EQ(target, "x\xC3\xA9");
}

}  // namespace
}  // namespace base::core
