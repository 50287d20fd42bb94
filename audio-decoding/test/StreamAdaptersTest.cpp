/*
 * Tests BufferedInputStream and BaseOffsetInputStream by wrapping a RecordingInputStream, whose
 * call log ("read N", "seek N", "skip N") shows exactly which requests reach the inner stream. The
 * buffered tests check several behaviours: small reads are served from one buffer fill, large
 * reads and seeks outside the buffered span pass through, and the reported position stays
 * consistent after failed seeks and closes. The offset-view tests check that positions are shifted
 * by the base offset, that the inner stream is re-sought before each read, and that create() folds
 * nested views into one. Each test reads the log with takeCalls(), which also empties it, so every
 * expectation sees only the calls made since the previous one.
 */
#include "RecordingInputStream.h"
#include "ThrownMessage.h"

#include "base/core/BaseOffsetInputStream.h"
#include "base/core/BufferedInputStream.h"
#include "base/core/EOSException.h"
#include "base/core/MemoryInputStream.h"

#include <gtest/gtest.h>

#include <numeric>

using base::core::BaseOffsetInputStream;
using base::core::BufferedInputStream;
using base::core::InputStream;
using base::core::SmartPtr;
using dsp::test::RecordingInputStream;
using Calls = std::vector<std::string>;

namespace {

// Byte i holds (i * 7 + 3) mod 256, so byte 1 is 10 and byte 100 is 703 mod 256 = 191; bytes taken
// from a wrong offset show up as different values rather than as matching zeros.
std::vector<uint8_t> countingBytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 7 + 3);
    return bytes;
}

struct Buffered {
    explicit Buffered(size_t size, uint64_t bufferSize = 1024)
        : inner(new RecordingInputStream(countingBytes(size))), stream(new BufferedInputStream(inner.get(), bufferSize)) {
        // Drains whatever the BufferedInputStream constructor asked of the inner stream, so each
        // test's first expectation sees only its own calls.
        inner->takeCalls();
    }
    SmartPtr<RecordingInputStream> inner;
    SmartPtr<BufferedInputStream> stream;
};

}  // namespace

TEST(BufferedInputStream, SmallReadsComeFromOneBufferFillAndLargeReadsGoStraightThrough) {
    Buffered b(3000);
    std::vector<uint8_t> out(3000);
    // A 10-byte request is smaller than the buffer, so the stream fills its whole 1024-byte buffer
    // in one inner read and hands out 10 bytes.
    EXPECT_EQ(10u, b.stream->readBytes(out.data(), 10));
    EXPECT_EQ(Calls{"read 1024"}, b.inner->takeCalls());
    EXPECT_EQ(1014u, b.stream->readBytes(out.data() + 10, 2000));  // the buffered rest only
    EXPECT_EQ(Calls{}, b.inner->takeCalls());
    // The buffer is now empty and 2000 bytes is not less than the buffer size, so the request goes
    // straight to the inner stream; only 3000 - 1024 = 1976 bytes remain.
    EXPECT_EQ(1976u, b.stream->readBytes(out.data() + 1024, 2000));
    EXPECT_EQ(Calls{"read 2000"}, b.inner->takeCalls());
    EXPECT_EQ(3000u, b.stream->getPosition());
    EXPECT_EQ(countingBytes(3000), out);
    // At the end, readBytes returns 0 rather than throwing.
    EXPECT_EQ(0u, b.stream->readBytes(out.data(), 10));
}

TEST(BufferedInputStream, SeeksInsideTheBufferedSpanWithoutTouchingTheInnerStream) {
    Buffered b(3000);
    uint8_t byte[16];
    b.stream->readBytes(byte, 4);
    b.inner->takeCalls();
    // The buffered span is bytes 0 to 1024, counting its end, so both seeks only move within the
    // buffer.
    b.stream->seek(1000);
    b.stream->seek(1024);  // the end of the buffered bytes is inside
    EXPECT_EQ(Calls{}, b.inner->takeCalls());
    b.stream->seek(3);
    EXPECT_EQ(1u, b.stream->readBytes(byte, 1));
    EXPECT_EQ(countingBytes(4)[3], byte[0]);
    EXPECT_EQ(Calls{}, b.inner->takeCalls());

    b.stream->seek(2000);  // beyond the buffered span
    EXPECT_EQ(Calls{"seek 2000"}, b.inner->takeCalls());
    EXPECT_EQ(2000u, b.stream->getPosition());
    b.stream->readBytes(byte, 1);
    EXPECT_EQ(countingBytes(2001)[2000], byte[0]);
    b.inner->takeCalls();
    // After the read at 2000 refilled the buffer from 2000 on, 1500 lies before the buffer start
    // and has to be forwarded.
    b.stream->seek(1500);  // before the buffer start
    EXPECT_EQ(Calls{"seek 1500"}, b.inner->takeCalls());
}

TEST(BufferedInputStream, SkipsBufferedBytesFirstAndTheRestInTheInnerStream) {
    // With an 8-byte buffer, the first 5-byte read fills bytes 0 to 7.
    Buffered b(3000, 8);
    uint8_t bytes[8];
    EXPECT_EQ(5u, b.stream->readBytes(bytes, 5));  // 3 unread bytes stay buffered
    b.inner->takeCalls();
    b.stream->skipBytes(5);
    // The skip of 5 uses up the 3 buffered bytes first and forwards only the other 2.
    EXPECT_EQ(Calls{"skip 2"}, b.inner->takeCalls());
    EXPECT_EQ(10u, b.stream->getPosition());
    EXPECT_EQ(1u, b.stream->readBytes(bytes, 1));
    EXPECT_EQ(countingBytes(11)[10], bytes[0]);
    b.stream->skipBytes(3);  // inside the buffer
    // The 1-byte read refilled bytes 10 to 17, and the skip of 3 stayed inside them, so the only
    // inner call is that fill.
    EXPECT_EQ(Calls{"read 8"}, b.inner->takeCalls());
    EXPECT_EQ(14u, b.stream->getPosition());
}

TEST(BufferedInputStream, ForwardsLengthAndCapabilitiesAndCountsAvailableBytes) {
    Buffered b(100);
    uint8_t bytes[4];
    b.stream->readBytes(bytes, 4);
    EXPECT_TRUE(b.stream->canGetLength());
    EXPECT_TRUE(b.stream->canSeek());
    EXPECT_EQ(100u, b.stream->getLength());
    // 100 bytes were filled and 4 consumed, leaving 96 in the buffer.
    EXPECT_EQ(96u, b.stream->numBytesAvailable());  // the inner stream reports none of its own

    // The false argument gives an inner stream that can neither seek nor report a length; the
    // buffered stream mirrors both, yet it can still report a position, starting at 0.
    SmartPtr<RecordingInputStream> pipe(new RecordingInputStream(countingBytes(10), false));
    SmartPtr<BufferedInputStream> overPipe(new BufferedInputStream(pipe.get(), 1024));
    EXPECT_TRUE(overPipe->canGetPosition());
    EXPECT_FALSE(overPipe->canSeek());
    EXPECT_FALSE(overPipe->canGetLength());
    EXPECT_EQ(0u, overPipe->getPosition());
}

TEST(BufferedInputStream, StartsAtTheInnerStreamsPosition) {
    SmartPtr<RecordingInputStream> inner(new RecordingInputStream(countingBytes(100)));
    inner->seek(40);
    SmartPtr<BufferedInputStream> stream(new BufferedInputStream(inner.get(), 16));
    // The starting position is taken from the inner stream, not assumed to be 0.
    EXPECT_EQ(40u, stream->getPosition());
    stream->seek(50);
    EXPECT_EQ(50u, stream->getPosition());
}

TEST(BufferedInputStream, KeepsThePositionWhenAnInnerSeekFails) {
    Buffered b(100, 16);
    uint8_t bytes[4];
    b.stream->readBytes(bytes, 4);
    b.inner->close();
    // The read filled bytes 0 to 15, so 90 is outside the span and the seek reaches the closed
    // inner stream, which throws.
    EXPECT_EQ("File is not open", dsp::test::thrownMessage([&] { b.stream->seek(90); }));
    EXPECT_EQ(0u, b.stream->getPosition());  // the start of the discarded bytes
}

// The inner stream stays where the refused seek found it, after the discarded bytes; reads and
// skips must go on from the position the stream reports.
TEST(BufferedInputStream, ReadsAndSkipsAfterARefusedSeekStartAtTheReportedPosition) {
    std::vector<uint8_t> const bytes = countingBytes(100);
    // One pass reads right after the refused seek and the other skips first; both must continue
    // from reported position 0, although the inner stream sits at 16. The expected bytes are 0 to
    // 19, or 30 to 49.
    for (bool skipFirst : {false, true}) {
        SCOPED_TRACE(skipFirst ? "skip" : "read");
        SmartPtr<InputStream> inner(new base::core::MemoryInputStream(bytes.data(), bytes.size(), nullptr));
        SmartPtr<BufferedInputStream> stream(new BufferedInputStream(inner.get(), 16));
        uint8_t got[20];
        ASSERT_EQ(4u, stream->readBytes(got, 4));
        // 500 lies past the 100-byte memory region, so the inner stream refuses the seek.
        EXPECT_EQ("Cannot seek beyond end of memory region", dsp::test::thrownMessage([&] { stream->seek(500); }));
        ASSERT_EQ(0u, stream->getPosition());
        if (skipFirst)
            stream->skipBytes(30);
        stream->readReqBytes(got, 20);
        size_t const from = skipFirst ? 30 : 0;
        EXPECT_TRUE(std::equal(got, got + 20, bytes.begin() + from)) << "first byte " << int(got[0]);
        EXPECT_EQ(from + 20, stream->getPosition());
    }
}

TEST(BufferedInputStream, ReadsAfterCloseFailInsteadOfReturningBufferedBytes) {
    Buffered b(100);
    uint8_t bytes[4];
    b.stream->readBytes(bytes, 4);
    // Closing forwards to the inner stream; the 96 bytes still buffered must not be handed out
    // afterwards.
    b.stream->close();
    EXPECT_TRUE(b.inner->isClosed());
    EXPECT_EQ("File is not open", dsp::test::thrownMessage([&] { b.stream->readBytes(bytes, 4); }));
    // The failed read leaves the position where it was.
    EXPECT_EQ(4u, b.stream->getPosition());
}

TEST(BaseOffsetInputStream, PresentsTheInnerStreamFromTheOffsetOn) {
    SmartPtr<RecordingInputStream> inner(new RecordingInputStream(countingBytes(1000)));
    SmartPtr<BaseOffsetInputStream> view(new BaseOffsetInputStream(inner.get(), 100, false));
    // The view covers the inner stream from byte 100, so 1000 - 100 = 900 bytes.
    EXPECT_EQ(900u, view->getLength());
    uint8_t bytes[4];
    inner->takeCalls();
    EXPECT_EQ(4u, view->readBytes(bytes, 4));
    // Each read first seeks the inner stream to base offset plus view position, so the view never
    // depends on where the inner stream was left.
    EXPECT_EQ((Calls{"seek 100", "read 4"}), inner->takeCalls());
    EXPECT_EQ(countingBytes(101)[100], bytes[0]);
    EXPECT_EQ(countingBytes(105)[104], view->readByte());
    EXPECT_EQ((Calls{"seek 104", "read 1"}), inner->takeCalls());
    EXPECT_EQ(5u, view->getPosition());

    // skipBytes only moves the view's position, with no bounds check and no inner call.
    view->skipBytes(5000);  // no bound; the next read finds the end
    EXPECT_EQ(Calls{}, inner->takeCalls());
    EXPECT_EQ(0u, view->readBytes(bytes, 4));
    view->seek(0);
    EXPECT_EQ(countingBytes(101)[100], view->readByte());

    SmartPtr<RecordingInputStream> shortInner(new RecordingInputStream(countingBytes(50)));
    // The offset 100 lies beyond the 50-byte inner stream; the length clamps to 0 instead of
    // wrapping.
    SmartPtr<BaseOffsetInputStream> pastEnd(new BaseOffsetInputStream(shortInner.get(), 100, false));
    EXPECT_EQ(0u, pastEnd->getLength());
    EXPECT_EQ(0u, pastEnd->readBytes(bytes, 4));
    // At this end, readBytes returns 0 while readByte throws.
    EXPECT_EQ("End of stream", dsp::test::thrownMessage([&] { pastEnd->readByte(); }));
}

TEST(BaseOffsetInputStream, ClosesTheInnerStreamOnlyWhenAsked) {
    for (bool closeInner : {false, true}) {
        SmartPtr<RecordingInputStream> inner(new RecordingInputStream(countingBytes(10)));
        // The third constructor argument decides whether close() is passed on to the inner stream.
        SmartPtr<BaseOffsetInputStream> view(new BaseOffsetInputStream(inner.get(), 2, closeInner));
        view->close();
        EXPECT_EQ(closeInner, inner->isClosed());
    }
}

TEST(BaseOffsetInputStream, KeepsItsPositionWhenTheInnerSeekFails) {
    SmartPtr<RecordingInputStream> inner(new RecordingInputStream(countingBytes(10)));
    SmartPtr<BaseOffsetInputStream> view(new BaseOffsetInputStream(inner.get(), 2, true));
    // The seek only sets the view's position; the inner stream is first used by the read, which
    // fails.
    view->seek(3);
    inner->close();
    uint8_t byte;
    EXPECT_EQ("File is not open", dsp::test::thrownMessage([&] { view->readBytes(&byte, 1); }));
    EXPECT_EQ(3u, view->getPosition());
}

TEST(BaseOffsetInputStream, CreateFoldsViewsOfViewsIntoOne) {
    SmartPtr<InputStream> inner(new RecordingInputStream(countingBytes(100)));
    // Nesting a view with offset 5 over one with offset 10 yields a single view over the original
    // stream at 10 + 5 = 15.
    SmartPtr<InputStream> first = BaseOffsetInputStream::create(inner, 10, true);
    SmartPtr<InputStream> second = BaseOffsetInputStream::create(first, 5, true);
    auto* view = dynamic_cast<BaseOffsetInputStream*>(second.get());
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(15u, view->getBaseOffset());
    EXPECT_EQ(inner.get(), view->getInnerStream());
    EXPECT_TRUE(view->closesInner());
    EXPECT_EQ(countingBytes(16)[15], second->readByte());

    SmartPtr<InputStream> keeping = BaseOffsetInputStream::create(inner, 10, false);
    SmartPtr<InputStream> mixedView = BaseOffsetInputStream::create(keeping, 5, true);
    auto* mixed = dynamic_cast<BaseOffsetInputStream*>(mixedView.get());
    ASSERT_NE(nullptr, mixed);
    // The folded view's flag is the AND of both levels, here false AND true.
    EXPECT_FALSE(mixed->closesInner());  // closes only when every level would have

    SmartPtr<InputStream> zero = BaseOffsetInputStream::create(inner, 0, true);
    // With offset 0 at both levels, create() returns the inner stream itself rather than a
    // wrapper.
    EXPECT_EQ(inner.get(), BaseOffsetInputStream::create(zero, 0, true).get());  // no view needed
}
