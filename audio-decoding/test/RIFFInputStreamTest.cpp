/*
 * Tests a chunk reader over a RIFF-style container built in memory by WavFileBuilder and served by
 * RecordingInputStream. Construction reads the container header and the first chunk header. After
 * that, reads, typed reads and skips are bounded by the current chunk, and nextChunk moves past
 * the rest of it, pad byte included. The tests pin the thrown messages and how the reader ends at
 * or inside a header.
 */
#include "RecordingInputStream.h"
#include "ThrownMessage.h"
#include "WavFileBuilder.h"

#include "base/core/RIFFInputStream.h"

#include <gtest/gtest.h>

using base::core::InputStream;
using base::core::RIFFInputStream;
using base::core::SmartPtr;
using dsp::test::RecordingInputStream;
using dsp::test::thrownMessage;
using dsp::test::WavFileBuilder;

namespace {

// The RIFFInputStream constructor already reads the container header and the first chunk header,
// so a malformed header throws from this call, as the last two tests rely on.
SmartPtr<RIFFInputStream> riffOver(std::vector<uint8_t> bytes) {
    SmartPtr<InputStream> inner(new RecordingInputStream(std::move(bytes)));
    return SmartPtr<RIFFInputStream>(new RIFFInputStream(inner));
}

}  // namespace

// The size field counts the form type (4), the chunk header (8), three data bytes and one pad
// byte, which makes 16. The position after construction is the 12-byte container header plus the
// 8-byte chunk header, 20.
TEST(RIFFInputStream, ReadsTheContainerHeaderAndTheFirstChunkHeader) {
    auto riff = riffOver(WavFileBuilder("RIFF").formType("XYZW").chunk("abcd", {1, 2, 3}).bytes());
    EXPECT_EQ(0x52494646u, riff->getRiffId());
    EXPECT_EQ(0x58595A57u, riff->getFormType());
    EXPECT_EQ(16u, riff->getRiffSize());
    EXPECT_EQ("abcd", riff->getChunkId().getStdString());
    EXPECT_EQ(3u, riff->getChunkSize());
    EXPECT_EQ(20u, riff->getPosition());
}

// A read at a chunk's end returns 0 rather than throwing, and nextChunk at the end of the stream
// only marks the reader as at its end. From then on every call throws, even a skip of zero bytes.
TEST(RIFFInputStream, AnEmptyChunkAtTheEndOfTheStream) {
    auto riff = riffOver(WavFileBuilder().chunk("data", {}).bytes());  // exactly 20 bytes
    uint8_t byte;
    EXPECT_EQ(0u, riff->readBytes(&byte, 1));
    riff->nextChunk();
    EXPECT_TRUE(riff->isAtEnd());
    EXPECT_EQ("End of stream", thrownMessage([&] { riff->nextChunk(); }));
    EXPECT_EQ("End of stream", thrownMessage([&] { riff->readBytes(&byte, 1); }));
    EXPECT_EQ("End of stream", thrownMessage([&] { riff->skipBytes(0); }));
}

TEST(RIFFInputStream, ReadsStopAtTheChunkEndWhileSkipsMayCoverThePadByte) {
    auto bytes = WavFileBuilder().chunk("five", {1, 2, 3, 4, 5}).chunk("next", {9, 9}).bytes();
    auto riff = riffOver(bytes);
    uint8_t out[8] = {};
    EXPECT_EQ(5u, riff->readBytes(out, 8));
    EXPECT_EQ(0u, riff->readBytes(out, 1));
    EXPECT_EQ("End of stream", thrownMessage([&] { riff->readInt16LE(); }));

    auto skipping = riffOver(bytes);
    // Five data bytes plus their pad byte make six, so a skip of 6 passes while 7 throws.
    skipping->skipBytes(6);
    EXPECT_EQ("Skipping beyond end of current chunk", thrownMessage([&] { riffOver(bytes)->skipBytes(7); }));

    auto stepping = riffOver(bytes);
    EXPECT_EQ(2u, stepping->readBytes(out, 2));
    stepping->nextChunk();  // skips 3 data bytes and the pad byte
    EXPECT_EQ("next", stepping->getChunkId().getStdString());
    // 12 + 8 + 5 + 1 + 8 = 34: the container header, the first chunk's header, its data and pad
    // byte, and the second chunk's header.
    EXPECT_EQ(34u, stepping->getPosition());
    EXPECT_EQ(9, stepping->readByte());
}

TEST(RIFFInputStream, TypedReadsConsumeTheChunkLittleEndian) {
    auto riff = riffOver(WavFileBuilder().chunk("fmt ", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}).bytes());
    EXPECT_EQ(0x0201, riff->readInt16LE());
    EXPECT_EQ(0x06050403, riff->readInt32LE());
    EXPECT_EQ("End of stream", thrownMessage([&] { riff->readByte(); }));
}

// With a size of 0xFFFFFFFF the padded length wraps to 0 in 32 bits, so no skip is allowed even
// before any read. Reads still go by the unpadded size and return the bytes present.
TEST(RIFFInputStream, AChunkSizeOfAllOnesPadsToZeroInThirtyTwoBits) {
    auto riff = riffOver(WavFileBuilder().chunkWithSize("huge", 0xFFFFFFFF, {1, 2, 3, 4}).bytes());
    EXPECT_EQ("Skipping beyond end of current chunk", thrownMessage([&] { riff->skipBytes(1); }));
    uint8_t out[2];
    EXPECT_EQ(2u, riff->readBytes(out, 2));
    EXPECT_EQ("Skipping beyond end of current chunk", thrownMessage([&] { riff->skipBytes(1); }));
    riff->nextChunk();  // skips nothing; the next header comes from the chunk's own bytes
    EXPECT_TRUE(riff->isAtEnd());
}

// The id stops at the first zero byte, so its length is 2, not 4. An id that is not valid UTF-8
// throws from the constructor, since the constructor reads the first chunk header.
TEST(RIFFInputStream, ChunkIdsAreTextUpToAZeroByte) {
    auto riff = riffOver(WavFileBuilder().chunk(std::string("ab\0d", 4), {}).bytes());
    EXPECT_EQ("ab", riff->getChunkId().getStdString());
    EXPECT_EQ(2u, riff->getChunkId().getLength());

    EXPECT_EQ("Invalid UTF8 encoding",
              thrownMessage([&] { riffOver(WavFileBuilder().chunk("\xFF\xFE\x80\x81", {}).bytes()); }));
}

TEST(RIFFInputStream, EndsQuietlyInsideTheNextChunkHeader) {
    // The six raw bytes hold the next id and only two of its four size bytes, so nextChunk sets
    // the end without throwing.
    auto bytes = WavFileBuilder().chunk("one ", {1, 2}).raw({'t', 'w', 'o', ' ', 4, 0}).bytes();
    auto riff = riffOver(bytes);
    riff->nextChunk();
    EXPECT_TRUE(riff->isAtEnd());
    EXPECT_EQ("two ", riff->getChunkId().getStdString());  // the id read before the end stays

    // A container header cut short, here inside the form type, throws instead of ending quietly.
    EXPECT_EQ("End of stream", thrownMessage([&] { riffOver({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}); }));
}
