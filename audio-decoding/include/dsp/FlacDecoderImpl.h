#pragma once

#include "base/core/InputStream.h"
#include "base/core/SmartPtr.h"
#include "base/core/String.h"
#include "dsp/FlacFrameLocator.h"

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
    // How many times libFLAC was asked to decode, skip or seek (tests check that in-block seeks
    // make no call, and that a seek libFLAC's search misses and the count of a stream of unknown
    // length make few).
    uint64_t getLibraryCallCount() const { return mLibraryCalls; }
    // How many blocks libFLAC decoded into samples (tests check that counting frames decodes none).
    uint64_t getDecodedBlockCount() const { return mDecodedBlocks; }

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
    using FrameStart = FlacFrameLocator::FrameStart;

    ::FLAC__StreamDecoderWriteStatus takeBlock(::FLAC__FrameHeader const& header, FLAC__int32 const* const buffer[]);
    // One block from the library; on failure the block is dropped and the position lost.
    void decodeNextBlock();
    // Puts the library at `frame`, the block holding it decoded: its sample-accurate seek, and
    // where that fails, a decode from the start of the frame that holds it, found in the
    // stream's bytes. Returns why both failed (the position is then lost), or the empty String.
    base::core::String moveLibraryTo(uint64_t frame);
    base::core::String seekLibrary(uint64_t frame);
    // The reader finds frames in the stream's bytes itself when libFLAC's search fails.
    bool canSearchItself();
    // What the frame locator needs to know; the stream can tell its length.
    FlacFrameLocator::StreamFacts streamFacts();
    // Where a decode towards `frame` starts when libFLAC's search missed it.
    FrameStart frameStartBefore(uint64_t frame);
    base::core::String decodeForwardTo(FrameStart from, uint64_t frame);
    void loseLibraryPosition();
    void readVorbisComments(::FLAC__StreamMetadata_VorbisComment const& comments);
    void recordError(base::core::String const& message) noexcept;
    // Raises the stream error the library reported during its last call, if any.
    void raiseReportedStreamError();
    void countFramesOfUnknownLength();
    // Whether the frame names a later start than where the previous block ended.
    bool followsMissingFrames(::FLAC__FrameHeader const& header) const;
    // Why a frame of this format cannot be read as part of the stream, or null.
    char const* formatChangeOf(uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSample) const;
    base::core::String failureReason() const;
    void updateScale();

    base::core::SmartPtr<base::core::InputStream> mStream;
    bool mHasStreamInfo = false;
    uint32_t mChannelCount = 0;
    uint64_t mTotalSamples = 0;
    uint32_t mSampleRate = 0;
    uint32_t mBitsPerSample = 0;
    // STREAMINFO's block size when its smallest and largest agree, the unit of the frames that
    // carry their index; else 0.
    uint32_t mFixedBlockSize = 0;
    uint32_t mMaxBlockSize = 0;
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
    // Why counting stopped before the end of the stream; raised by the read that reaches it.
    base::core::String mCountEndError;
    uint64_t mLibraryCalls = 0;
    uint64_t mDecodedBlocks = 0;
    // libFLAC's search trusts the seek table and the STREAMINFO length; where a wrong seek point
    // or a length of 0 makes it fail, a seek finds its frame in the stream's bytes from here, the
    // first frame's offset (known when the stream can tell its position).
    uint64_t mAudioStart = 0;
    bool mAudioStartKnown = false;
    // While libFLAC searches a stream the reader can search itself, the bytes it may still read:
    // its search of a cut file can read the whole file for one target near the end, where a
    // search that finds its frame reads a few dozen kilobytes.
    bool mSearchBudgeted = false;
    uint64_t mSearchBytesLeft = 0;
    // A library call failed: the decoded block may hold another position's samples and the
    // library may stand anywhere. The block is dropped, and the next read or seek starts with
    // a library seek to the reader's position instead of trusting either.
    bool mPositionLost = false;
};

}  // namespace dsp
