#pragma once

#include "base/core/InputStream.h"
#include "base/core/SmartPtr.h"
#include "base/core/String.h"

#include <FLAC++/decoder.h>

#include <cstdint>
#include <vector>

namespace dsp {

// The libFLAC++ stream decoder over a core input stream. It collects the stream information
// and the artist, album and track-number comments, and keeps the most recently decoded block
// as interleaved 32-bit integers.
//
// No exception may pass through libFLAC: every callback catches everything, records the
// failure and answers with a status; the caller of the library raises it once the library
// call has returned (`raiseReportedStreamError`, and the messages that name the failed call).
class FlacDecoderImpl : public FLAC::Decoder::Stream {
public:
    explicit FlacDecoderImpl(base::core::SmartPtr<base::core::InputStream> const& stream);
    ~FlacDecoderImpl() override;

    // Initialises the library and reads the metadata; IOException when the stream is no
    // usable FLAC stream.
    void open();
    // Frames of the current block not yet delivered, decoding the next block when none are
    // left; 0 at the end of the stream.
    uint32_t ensureDecoded();
    void seekToFrame(uint64_t frame);

    // Deliver k frames of the current block from the read index and advance it.
    void toFloatInterleaved(float* destination, uint32_t frames);
    void toFloatChannels(float* const* channels, uint32_t offset, uint32_t frames);
    void toInt16Interleaved(int16_t* destination, uint32_t frames, uint8_t bits);

    uint32_t getChannelCount() const { return mChannelCount; }
    uint32_t getSampleRate() const { return mSampleRate; }
    uint64_t getTotalSamples() const { return mTotalSamples; }
    base::core::String const& getArtist() const { return mArtist; }
    base::core::String const& getAlbum() const { return mAlbum; }
    int32_t getTrackNumber() const { return mTrackNumber; }
    // How many times libFLAC was asked to decode or seek (tests check that in-block seeks do not).
    uint64_t getLibraryCallCount() const { return mLibraryCalls; }

protected:
    ::FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], size_t* bytes) override;
    ::FLAC__StreamDecoderSeekStatus seek_callback(FLAC__uint64 absolute_byte_offset) override;
    ::FLAC__StreamDecoderTellStatus tell_callback(FLAC__uint64* absolute_byte_offset) override;
    ::FLAC__StreamDecoderLengthStatus length_callback(FLAC__uint64* stream_length) override;
    bool eof_callback() override;
    ::FLAC__StreamDecoderWriteStatus write_callback(::FLAC__Frame const* frame, FLAC__int32 const* const buffer[]) override;
    void metadata_callback(::FLAC__StreamMetadata const* metadata) override;
    void error_callback(::FLAC__StreamDecoderErrorStatus status) override;

private:
    // Where a frame begins: its first sample and its byte offset in the stream.
    struct FrameStart {
        uint64_t sample;
        uint64_t offset;
    };

    ::FLAC__StreamDecoderWriteStatus takeBlock(::FLAC__FrameHeader const& header, FLAC__int32 const* const buffer[]);
    // One block from the library; on failure the block is dropped and the position lost.
    void decodeNextBlock();
    // Puts the library at `frame`, the block holding it decoded: its sample-accurate seek, and
    // where that fails, a decode from the nearest frame start known before it. Returns why
    // both failed (the position is then lost), or the empty String.
    base::core::String moveLibraryTo(uint64_t frame);
    base::core::String seekLibrary(uint64_t frame);
    base::core::String decodeForwardTo(FrameStart from, uint64_t frame);
    // Remembers that a frame starting at `sample` begins where the library stands now.
    void noteFrameStart(uint64_t sample);
    // The first remembered frame start after `sample`.
    std::vector<FrameStart>::iterator frameStartsAfter(uint64_t sample);
    void loseLibraryPosition();
    void readVorbisComments(::FLAC__StreamMetadata_VorbisComment const& comments);
    void recordError(base::core::String const& message) noexcept;
    // Raises the stream error the library reported during its last call, if any.
    void raiseReportedStreamError();
    void countFramesOfUnknownLength();
    base::core::String failureReason() const;
    void updateScale();

    base::core::SmartPtr<base::core::InputStream> mStream;
    bool mHasStreamInfo = false;
    uint32_t mChannelCount = 0;
    uint64_t mTotalSamples = 0;
    uint32_t mSampleRate = 0;
    uint32_t mBitsPerSample = 0;
    double mScale = 0;
    base::core::String mArtist;
    base::core::String mAlbum;
    int32_t mTrackNumber = 0;
    base::core::String mLastError;
    std::vector<int32_t> mSamples;
    uint32_t mCapacityFrames = 0;
    uint32_t mReadIndex = 0;
    uint32_t mBlockFrames = 0;
    uint64_t mBlockStart = 0;

    // A stream error (lost sync, bad header, CRC mismatch) was reported and not yet raised.
    bool mStreamErrorPending = false;
    // While metadata is read a reported error ends the read at once: the next read callback
    // aborts, so that a file that is not FLAC is not scanned to its end.
    bool mReadingMetadata = false;
    // Metadata read a second time after counting the frames of a stream of unknown length.
    bool mIgnoreMetadata = false;
    // Decoded frames only count towards the length; their samples are not kept.
    bool mCountingOnly = false;
    uint64_t mCountedFrames = 0;
    // Why counting stopped before the end of the stream; raised by the read that reaches it.
    base::core::String mCountEndError;
    uint64_t mLibraryCalls = 0;
    // libFLAC's search trusts the seek table and the STREAMINFO length; where a wrong seek point
    // or a length of 0 makes it fail, a seek decodes on from the nearest of these instead: the
    // first frame, and others met while decoding on from a known one, at least a spacing apart,
    // in sample order.
    std::vector<FrameStart> mFrameStarts;
    // The block start was reached by decoding on from a known frame start, so the frame after
    // the block starts where the library stands. After the library's search it was found by the
    // frame headers' numbers instead, which on a damaged stream may disagree with a decode.
    bool mDecodedFromFrameStart = false;
    // A library call failed: the decoded block may hold another position's samples and the
    // library may stand anywhere. The block is dropped, and the next read or seek starts with
    // a library seek to the reader's position instead of trusting either.
    bool mPositionLost = false;
};

}  // namespace dsp
