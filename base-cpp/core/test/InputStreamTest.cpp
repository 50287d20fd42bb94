/*
 * Tests the shared InputStream reading layer and several concrete streams.
 * OrderedMemoryInputStream and MemoryInputStream feed fixed bytes through the typed readers:
 * integers and floats in fixed, native and stream byte order, bools, lines, and length-prefixed
 * binary strings with their failure cases. Small local AbstractInputStream subclasses expose the
 * base class defaults for skipping, position, length and seeking. Further tests cover the bounds
 * of MemoryInputStream, forwarding and reference counting in DelegatingInputStream, and
 * StdInputStream over a std::istringstream.
 */
#include "base/core/DelegatingInputStream.h"
#include "base/core/EOSException.h"
#include "base/core/IOException.h"
#include "base/core/MemoryInputStream.h"
#include "base/core/SmartPtr.h"
#include "base/core/StdInputStream.h"
#include "base/core/TextDecodingException.h"
#include "CoreTestSupport.h"
#include "OrderedMemoryInputStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cstdint>
#include <sstream>
#include <vector>

namespace base::core {
namespace {

using testing::codePoints;
using testing::expectThrowsWithMessage;
using Bytes = std::vector<unsigned char>;

using testing::OrderedMemoryInputStream;

TEST(InputStream, ReadsIntegersInBothByteOrders) {
    // Each case lists its bytes in big-endian order together with the value they encode; the
    // little-endian bytes are derived by reversing them.
    struct IntCase {
        char const* name;
        Bytes big;
        int64_t value;
    };
    IntCase const cases[] = {
        {"int16 258", {0x01, 0x02}, 258},
        {"int16 -2", {0xFF, 0xFE}, -2},
        {"int32 258", {0x00, 0x00, 0x01, 0x02}, 258},
        {"int32 min", {0x80, 0x00, 0x00, 0x00}, INT32_MIN},
        {"int64 -2", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, -2},
        {"int64 high", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 0x0102030405060708},
    };
    for (IntCase const& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes const little(c.big.rbegin(), c.big.rend());
        // Besides returning the value, readAll checks that the read consumed exactly the type's
        // width.
        auto readAll = [&](Bytes const& bytes, EndianMode streamOrder, auto&& read) {
            OrderedMemoryInputStream in(bytes, streamOrder);
            int64_t const v = read(in);
            EXPECT_EQ(in.getPosition(), bytes.size());
            return v;
        };
        // The byte count selects which width of readers is tried.
        switch (c.big.size()) {
        case 2:
            // The fixed-order readers are given a stream of the opposite order to show that they
            // ignore it.
            EXPECT_EQ(readAll(c.big, EndianMode::LITTLE, [](InputStream& s) { return s.readInt16BE(); }), c.value);
            EXPECT_EQ(readAll(little, EndianMode::BIG, [](InputStream& s) { return s.readInt16LE(); }), c.value);
            // The native reader decodes the little-endian bytes correctly, so this expectation
            // holds on a little-endian host.
            EXPECT_EQ(readAll(little, EndianMode::BIG, [](InputStream& s) { return s.readInt16Native(); }), c.value);
            // With no argument the reader follows the stream's order; for example {0xFF, 0xFE}
            // read big endian is 0xFFFE, which is -2 as int16.
            EXPECT_EQ(readAll(c.big, EndianMode::BIG, [](InputStream& s) { return s.readInt16(); }), c.value);
            EXPECT_EQ(readAll(little, EndianMode::LITTLE, [](InputStream& s) { return s.readInt16(); }), c.value);
            // Any order other than 0 reads little endian.
            EXPECT_EQ(readAll(little, EndianMode::BIG, [](InputStream& s) { return s.readInt16(EndianMode(7)); }), c.value);
            break;
        case 4:
            EXPECT_EQ(readAll(c.big, EndianMode::LITTLE, [](InputStream& s) { return s.readInt32BE(); }), c.value);
            EXPECT_EQ(readAll(little, EndianMode::BIG, [](InputStream& s) { return s.readInt32LE(); }), c.value);
            EXPECT_EQ(readAll(little, EndianMode::BIG, [](InputStream& s) { return s.readInt32Native(); }), c.value);
            EXPECT_EQ(readAll(c.big, EndianMode::BIG, [](InputStream& s) { return s.readInt32(); }), c.value);
            EXPECT_EQ(readAll(little, EndianMode::LITTLE, [](InputStream& s) { return s.readInt32(); }), c.value);
            // An explicit order overrides the stream's order.
            EXPECT_EQ(readAll(c.big, EndianMode::LITTLE, [](InputStream& s) { return s.readInt32(EndianMode::BIG); }), c.value);
            break;
        case 8:
            EXPECT_EQ(readAll(c.big, EndianMode::LITTLE, [](InputStream& s) { return s.readInt64BE(); }), c.value);
            EXPECT_EQ(readAll(little, EndianMode::BIG, [](InputStream& s) { return s.readInt64LE(); }), c.value);
            EXPECT_EQ(readAll(little, EndianMode::BIG, [](InputStream& s) { return s.readInt64Native(); }), c.value);
            EXPECT_EQ(readAll(c.big, EndianMode::BIG, [](InputStream& s) { return s.readInt64(); }), c.value);
            EXPECT_EQ(readAll(little, EndianMode::LITTLE, [](InputStream& s) { return s.readInt64(); }), c.value);
            EXPECT_EQ(readAll(little, EndianMode::BIG, [](InputStream& s) { return s.readInt64(EndianMode::LITTLE); }), c.value);
            break;
        }
    }
}

TEST(InputStream, ReadsFloatsAndDoublesInBothByteOrders) {
    // 0x3F800000 is 1.0 as an IEEE 754 single and 0x3FF0000000000000 is 1.0 as a double.
    Bytes const floatOne{0x3F, 0x80, 0x00, 0x00};
    Bytes const floatOneLE{0x00, 0x00, 0x80, 0x3F};
    Bytes const doubleOne{0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    Bytes const doubleOneLE{0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(OrderedMemoryInputStream(floatOne, EndianMode::LITTLE).readFloatBE(), 1.0f);
    EXPECT_EQ(OrderedMemoryInputStream(floatOneLE, EndianMode::BIG).readFloatLE(), 1.0f);
    EXPECT_EQ(OrderedMemoryInputStream(floatOneLE, EndianMode::BIG).readFloatNative(), 1.0f);
    EXPECT_EQ(OrderedMemoryInputStream(floatOne, EndianMode::BIG).readFloat(), 1.0f);
    EXPECT_EQ(OrderedMemoryInputStream(floatOneLE, EndianMode::LITTLE).readFloat(), 1.0f);
    EXPECT_EQ(OrderedMemoryInputStream(floatOneLE, EndianMode::BIG).readFloat(EndianMode::LITTLE), 1.0f);
    EXPECT_EQ(OrderedMemoryInputStream(doubleOne, EndianMode::LITTLE).readDoubleBE(), 1.0);
    EXPECT_EQ(OrderedMemoryInputStream(doubleOneLE, EndianMode::BIG).readDoubleLE(), 1.0);
    EXPECT_EQ(OrderedMemoryInputStream(doubleOneLE, EndianMode::BIG).readDoubleNative(), 1.0);
    EXPECT_EQ(OrderedMemoryInputStream(doubleOne, EndianMode::BIG).readDouble(), 1.0);
    EXPECT_EQ(OrderedMemoryInputStream(doubleOneLE, EndianMode::LITTLE).readDouble(), 1.0);
    EXPECT_EQ(OrderedMemoryInputStream(doubleOne, EndianMode::LITTLE).readDouble(EndianMode::BIG), 1.0);
    // A NaN's payload comes through untouched.
    Bytes const nan{0x7F, 0xC0, 0x00, 0x01};
    float const value = OrderedMemoryInputStream(nan, EndianMode::BIG).readFloat();
    uint32_t bits;
    // memcpy inspects the float's bits without any numeric conversion.
    std::memcpy(&bits, &value, 4);
    EXPECT_EQ(bits, 0x7FC00001u);
}

TEST(InputStream, TypedReadAtTheEndRaisesEndOfStream) {
    Bytes const three{1, 2, 3};
    OrderedMemoryInputStream in(three, EndianMode::BIG);
    expectThrowsWithMessage<EOSException>([&] { in.readInt32(); }, "End of stream");
    // The failed readInt32 had already used up the three bytes, so not even a single byte is left.
    expectThrowsWithMessage<EOSException>([&] { in.readByte(); }, "End of stream");
}

TEST(InputStream, ReadReqBytesOfZeroSucceedsAtTheEnd) {
    MemoryInputStream in(nullptr, 0, nullptr);
    // A zero-length request succeeds at the end, even with a null buffer.
    EXPECT_NO_THROW(in.readReqBytes(nullptr, 0));
    unsigned char b;
    EXPECT_THROW(in.readReqBytes(&b, 1), EOSException);
}

TEST(InputStream, ReadsBinaryStrings) {
    struct Case {
        char const* name;
        Bytes bytes;
        String expected;
    };
    // The four-byte count has its top bit set for UTF-16 units and otherwise counts bytes; for
    // example 0x80000002 means two 16-bit units, four bytes that here form one code point.
    Case const cases[] = {
        {"empty", {0, 0, 0, 0}, String()},
        {"empty with the UTF-16 bit", {0x80, 0, 0, 0}, String()},
        {"ASCII", {0, 0, 0, 2, 0x41, 0x42}, String("AB")},
        {"UTF-16", {0x80, 0, 0, 1, 0x00, 0xE9}, codePoints({0xE9})},
        {"surrogate pair", {0x80, 0, 0, 2, 0xD8, 0x3D, 0xDE, 0x00}, codePoints({0x1F600})},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        OrderedMemoryInputStream in(c.bytes, EndianMode::BIG);
        EXPECT_EQ(in.readBinaryString(), c.expected);
        EXPECT_EQ(in.getPosition(), c.bytes.size());
    }
    // The header follows the stream's byte order; the units stay big endian.
    OrderedMemoryInputStream little(Bytes{1, 0, 0, 0x80, 0x00, 0xE9}, EndianMode::LITTLE);
    EXPECT_EQ(little.readBinaryString(), codePoints({0xE9}));
}

TEST(InputStream, ReadsLongBinaryStringsThroughTheHeap) {
    // The lengths lie on both sides of 1024 and well beyond it.
    for (uint32_t length : {1023u, 1024u, 5000u}) {
        SCOPED_TRACE(length);
        Bytes bytes{uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
        bytes.insert(bytes.end(), length, 'x');
        OrderedMemoryInputStream in(bytes, EndianMode::BIG);
        EXPECT_EQ(in.readBinaryString().getLength(), length);
    }
}

TEST(InputStream, RefusesBrokenBinaryStrings) {
    OrderedMemoryInputStream truncated(Bytes{0, 0, 0, 5, 0x41}, EndianMode::BIG);
    EXPECT_THROW(truncated.readBinaryString(), EOSException);
    // A hostile count larger than any data: the end of the stream, not an enormous allocation.
    OrderedMemoryInputStream huge(Bytes{0x7F, 0xFF, 0xFF, 0xFF, 0x41}, EndianMode::BIG);
    // The count 0x7FFFFFFF is followed by one byte, so the read runs out of data before any large
    // buffer is used.
    EXPECT_THROW(huge.readBinaryString(), EOSException);
    // 2 x (2^31 - 1) bytes of UTF-16 do not fit the supported range.
    OrderedMemoryInputStream tooLong(Bytes{0xFF, 0xFF, 0xFF, 0xFF}, EndianMode::BIG);
    // No data follows the header, so this IOException, rather than end of stream, shows that the
    // size is checked before any bytes are read.
    expectThrowsWithMessage<IOException>([&] { tooLong.readBinaryString(); },
                                         "Could not allocate 4294967294 bytes for reading a string");
    OrderedMemoryInputStream notAscii(Bytes{0, 0, 0, 1, 0x80}, EndianMode::BIG);
    // Outside UTF-16 mode each byte must be ASCII, so 0x80 raises TextDecodingException.
    EXPECT_THROW(notAscii.readBinaryString(), TextDecodingException);
}

TEST(InputStream, ReadsBools) {
    OrderedMemoryInputStream in(Bytes{0, 1, 2}, EndianMode::BIG);
    EXPECT_FALSE(in.readBool());
    EXPECT_TRUE(in.readBool());
    // Only 0 and 1 are valid, and any other byte raises IOException.
    expectThrowsWithMessage<IOException>([&] { in.readBool(); }, "Unexpected value for bool");
}

TEST(InputStream, ReadsLinesKeepingCarriageReturns) {
    Bytes const bytes{0x61, 0x0D, 0x0A, 0x62};
    MemoryInputStream in(bytes.data(), bytes.size(), nullptr);
    // Lines end at the line feed only, so the carriage return stays in the first line; at the end,
    // readLine returns an empty string instead of throwing.
    EXPECT_EQ(in.readLine(), codePoints({0x61, 0x0D}));
    EXPECT_EQ(in.readLine(), String("b"));
    EXPECT_EQ(in.readLine(), String());
}

TEST(InputStream, SkipsInBlocksAndRaisesAtTheEnd) {
    // A stream without its own skip: the base reads and discards.
    class Plain : public AbstractInputStream {
    public:
        // Plain serves mLeft bytes filled with 7, and the check inside readBytes proves that the
        // base skip never asks for more than 1024 at a time.
        explicit Plain(uint64_t size) : AbstractInputStream(nullptr, EndianMode::BIG), mLeft(size) {}
        uint64_t readBytes(unsigned char* buffer, uint64_t n) override {
            EXPECT_LE(n, 1024u);
            uint64_t const count = n < mLeft ? n : mLeft;
            std::memset(buffer, 7, count);
            mLeft -= count;
            return count;
        }
        uint64_t mLeft;
    };
    Plain in(5000);
    in.skipBytes(0);
    in.skipBytes(4999);
    EXPECT_EQ(in.mLeft, 1u);
    // One byte is left, so skipping 2 reaches the end and raises EOSException.
    EXPECT_THROW(in.skipBytes(2), EOSException);
}

TEST(InputStream, RefusesPositionLengthAndSeekingByDefault) {
    class Plain : public AbstractInputStream {
    public:
        Plain() : AbstractInputStream(nullptr, EndianMode::BIG) {}
        uint64_t readBytes(unsigned char*, uint64_t) override { return 0; }
    };
    Plain in;
    EXPECT_FALSE(in.canGetPosition());
    EXPECT_FALSE(in.canGetLength());
    EXPECT_FALSE(in.canSeek());
    EXPECT_EQ(in.numBytesAvailable(), 0u);
    // Given a null encoding, the stream reports UTF-8 and no bytes available.
    EXPECT_EQ(in.getTextEncoding(), TextEncoding::getUTF8());
    expectThrowsWithMessage<IOException>([&] { in.getPosition(); }, "Position is not supported");
    expectThrowsWithMessage<IOException>([&] { in.getLength(); }, "Length is not supported");
    expectThrowsWithMessage<IOException>([&] { in.seek(0); }, "Seeking is not supported");
}

TEST(MemoryInputStream, SeeksAndSkipsWithinTheRegion) {
    Bytes const bytes(10, 0x55);
    MemoryInputStream in(bytes.data(), bytes.size(), nullptr);
    EXPECT_EQ(in.getLength(), 10u);
    // Seeking exactly to the end is allowed, and reading there raises end of stream.
    in.seek(10);
    EXPECT_THROW(in.readByte(), EOSException);
    expectThrowsWithMessage<IOException>([&] { in.seek(11); }, "Cannot seek beyond end of memory region");
    in.seek(4);
    expectThrowsWithMessage<IOException>([&] { in.skipBytes(7); }, "Cannot skip beyond end of memory region");
    // A refused skip leaves the position unchanged.
    EXPECT_EQ(in.getPosition(), 4u);
    // A count near 2^64 must not wrap around the end check.
    EXPECT_THROW(in.skipBytes(UINT64_MAX - 1), IOException);
    in.skipBytes(6);
    EXPECT_EQ(in.getPosition(), 10u);
    unsigned char buffer[4];
    EXPECT_EQ(in.readBytes(buffer, 4), 0u);
}

TEST(MemoryInputStream, ReadsWhatIsLeft) {
    Bytes const bytes{1, 2, 3};
    MemoryInputStream in(bytes.data(), bytes.size(), nullptr);
    unsigned char buffer[8];
    EXPECT_EQ(in.readBytes(buffer, 2), 2u);
    EXPECT_EQ(in.readBytes(buffer, 8), 1u);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(in.readBytes(buffer, 8), 0u);
}

TEST(DelegatingInputStream, ForwardsToTheInnerStreamInItsOwnEncoding) {
    Bytes const bytes{0xC3, 0xA9, 0x0A, 0x00, 0x01};
    // The inner stream decodes text as Latin-1, so the outer stream's results below show which
    // encoding was applied.
    SmartPtr<InputStream> inner(new MemoryInputStream(bytes.data(), bytes.size(), TextEncoding::getLatin1()));
    {
        SmartPtr<DelegatingInputStream> outer(new DelegatingInputStream(inner.get(), EndianMode::LITTLE));
        // The outer stream holds its own reference to the inner one.
        EXPECT_EQ(inner->getRefCount(), 2);
        EXPECT_EQ(outer->getTextEncoding(), TextEncoding::getUTF8());
        // Decoded with the outer stream's UTF-8, the bytes 0xC3 0xA9 give the single code point
        // 0xE9; decoding them as Latin-1 would give two.
        EXPECT_EQ(outer->readLine(), codePoints({0xE9}));
        EXPECT_TRUE(outer->canSeek());
        EXPECT_EQ(outer->getLength(), 5u);
        // The remaining bytes 0x00 0x01, read in the outer stream's little-endian order, give
        // 0x0100.
        EXPECT_EQ(outer->readInt16(), 0x0100);  // the delegating stream's own order
        // Reads through the outer stream move the inner stream's position, and seek is forwarded
        // in the same way.
        EXPECT_EQ(inner->getPosition(), 5u);
        outer->seek(0);
        EXPECT_EQ(inner->getPosition(), 0u);
    }
    // Destroying the outer stream released its reference.
    EXPECT_EQ(inner->getRefCount(), 1);
}

TEST(StdInputStream, ReadsUntilTheEndOfTheStandardStream) {
    std::istringstream text("hello\nworld");
    StdInputStream in(&text, false);
    EXPECT_EQ(in.readLine(), String("hello"));
    EXPECT_EQ(in.readLine(), String("world"));
    unsigned char b;
    // At the end of the standard stream, readBytes returns 0 rather than throwing.
    EXPECT_EQ(in.readBytes(&b, 1), 0u);
}

}  // namespace
}  // namespace base::core
