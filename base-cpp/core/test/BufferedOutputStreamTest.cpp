/*
 * Tests a buffering output stream placed in front of a RecordingOutputStream. The recorder logs
 * each call it receives as text such as "write 8", "flush" or "close", and keeps every byte it
 * got. The fixture pairs an 8-byte buffer with a little-endian, UTF-16BE target. The tests check
 * when writes pass on, what flush and close send and in which order, what stays buffered after the
 * target fails, and that writing a builder gives the same result as writing its UTF-8 bytes one at
 * a time.
 */
#include "base/core/BufferedOutputStream.h"
#include "base/core/IOException.h"
#include "base/core/SmartPtr.h"
#include "base/core/StringBuilder.h"
#include "RecordingOutputStream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace base::core {
namespace {

using testing::RecordingOutputStream;
using Calls = std::vector<std::string>;

// Fills n bytes with first, first + 1, and so on, wrapping at 256, so a lost or reordered byte
// shows up in the final comparison.
std::vector<uint8_t> counting(size_t n, uint8_t first = 0) {
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

struct Fixture {
    SmartPtr<RecordingOutputStream> target{new RecordingOutputStream(EndianMode::LITTLE, TextEncoding::getUTF16BE())};
    // The 8-byte size is the threshold every case below counts against.
    SmartPtr<BufferedOutputStream> buffered{new BufferedOutputStream(target.get(), 8)};
};

TEST(BufferedOutputStream, PassesOnWholeBuffersOrLargeWrites) {
    struct Step {
        size_t size;
        Calls calls;   // what reaches the target during this write
        uint32_t used;  // bytes waiting afterwards
    };
    struct Case {
        char const* name;
        std::vector<Step> steps;
    };
    // Fourth case traced: 5 bytes wait, then a 7-byte write adds 3 to fill the buffer, passes on
    // "write 8" and keeps 4. In the fifth case a 23-byte write fills the buffer with 3 and passes
    // on 8; the remaining 20 bytes are at least 8, so they go straight on as one write.
    Case const cases[] = {
        {"small writes stay buffered until the buffer is full", {{3, {}, 3}, {4, {}, 7}, {1, {"write 8"}, 0}}},
        {"a write that exactly fills an empty buffer goes straight on", {{8, {"write 8"}, 0}}},
        {"a large write on an empty buffer goes on in one call", {{20, {"write 20"}, 0}}},
        {"a large write fills the buffer first, then buffers the rest", {{5, {}, 5}, {7, {"write 8"}, 4}}},
        {"a rest larger than the buffer goes straight on", {{5, {}, 5}, {23, {"write 8", "write 20"}, 0}}},
        {"zero bytes change nothing", {{0, {}, 0}, {2, {}, 2}, {0, {}, 2}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        std::vector<uint8_t> all;
        for (Step const& step : c.steps) {
            // Each step's bytes start at the running total, so across all steps the expected
            // output is one unbroken count.
            std::vector<uint8_t> const bytes = counting(step.size, uint8_t(all.size()));
            all.insert(all.end(), bytes.begin(), bytes.end());
            f.buffered->writeBytes(bytes.data(), bytes.size());
            EXPECT_EQ(f.target->takeCalls(), step.calls);
            EXPECT_EQ(f.buffered->getUsed(), step.used);
        }
        // Flushing first puts any bytes still waiting into the target before the whole output is
        // compared.
        f.buffered->flush();
        EXPECT_EQ(f.target->bytes(), all);  // nothing lost, nothing reordered
    }
}

TEST(BufferedOutputStream, CopiesTheTargetsEncodingAndByteOrder) {
    Fixture f;
    EXPECT_EQ(f.buffered->getEndianMode(), EndianMode::LITTLE);
    EXPECT_EQ(f.buffered->getTextEncoding(), TextEncoding::getUTF16BE());
    // Two references: the fixture's own pointer plus the one the buffered stream keeps on its
    // target.
    EXPECT_EQ(f.target->getRefCount(), 2);
}

TEST(BufferedOutputStream, FlushAndCloseWriteTheWaitingBytesFirst) {
    Fixture f;
    f.buffered->flush();
    EXPECT_EQ(f.target->takeCalls(), (Calls{"flush"}));
    // In the little-endian order copied from the target, the 16-bit value 7 becomes the bytes 7,
    // 0, as the final check shows.
    f.buffered->writeInt16(7);
    f.buffered->flush();
    EXPECT_EQ(f.target->takeCalls(), (Calls{"write 2", "flush"}));
    f.buffered->writeByte(1);
    f.buffered->close();
    // close first writes the waiting byte, then flushes and closes the target, in that order.
    EXPECT_EQ(f.target->takeCalls(), (Calls{"write 1", "flush", "close"}));
    EXPECT_EQ(f.target->bytes(), (std::vector<uint8_t>{7, 0, 1}));
}

TEST(BufferedOutputStream, OffersWaitingBytesAgainAfterATargetFailure) {
    Fixture f;
    std::vector<uint8_t> const bytes = counting(5);
    f.buffered->writeBytes(bytes.data(), 5);
    f.target->failNextWrite();
    EXPECT_THROW(f.buffered->flush(), IOException);
    // The failed flush keeps all 5 bytes waiting, so the next flush offers them again and the
    // target ends with each byte exactly once.
    EXPECT_EQ(f.buffered->getUsed(), 5u);
    f.buffered->flush();
    EXPECT_EQ(f.target->bytes(), bytes);
}

// A builder written in UTF-8 reaches the target exactly as its bytes written one by one do,
// also when the target fails and the waiting bytes are offered again.
TEST(BufferedOutputStream, WritesBuildersAsSingleBytesWouldBe) {
    for (size_t length : {0, 3, 7, 8, 9, 23}) {
        for (bool failing : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (failing ? " failing" : ""));
            StringBuilder text;
            for (size_t i = 0; i < length; ++i)
                text.append(Char(i % 3 == 0 ? 0x20AC : 0x61 + i));
            std::string const utf8 = String(text).getStdString();
            Fixture byBuilder, byBytes;
            if (failing) {
                byBuilder.target->failNextWrite();
                byBytes.target->failNextWrite();
            }
            // Reports whether a write threw IOException, so the builder path and the byte path can
            // be compared on failure without ending the test.
            auto fails = [](auto&& write) {
                try {
                    write();
                    return false;
                } catch (IOException const&) {
                    return true;
                }
            };
            EXPECT_EQ(fails([&] { byBuilder.buffered->writeString(text, TextEncoding::getUTF8()); }),
                      fails([&] {
                          for (char c : utf8)
                              byBytes.buffered->writeByte(uint8_t(c));
                      }));
            EXPECT_EQ(byBuilder.buffered->getUsed(), byBytes.buffered->getUsed());
            EXPECT_EQ(byBuilder.target->takeCalls(), byBytes.target->takeCalls());
            // A failure still pending (nothing reached the target yet) is met by the first flush.
            EXPECT_EQ(fails([&] { byBuilder.buffered->flush(); }), fails([&] { byBytes.buffered->flush(); }));
            // These flushes send whatever a failed flush above left waiting, so both targets can
            // be compared in full.
            byBuilder.buffered->flush();
            byBytes.buffered->flush();
            EXPECT_EQ(byBuilder.target->bytes(), byBytes.target->bytes());
        }
    }
}

TEST(BufferedOutputStream, DestructionDropsUnflushedBytesWithoutWriting) {
    SmartPtr<RecordingOutputStream> target(new RecordingOutputStream());
    {
        SmartPtr<BufferedOutputStream> buffered(new BufferedOutputStream(target.get(), 8));
        buffered->writeByte(1);
    }
    // Destroying the stream with a byte still waiting sends nothing to the target and drops its
    // reference, leaving a count of 1.
    EXPECT_TRUE(target->takeCalls().empty());
    EXPECT_EQ(target->getRefCount(), 1);
}

}  // namespace
}  // namespace base::core
