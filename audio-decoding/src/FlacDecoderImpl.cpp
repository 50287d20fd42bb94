#include "dsp/FlacDecoderImpl.h"

#include "base/core/IOException.h"
#include "base/core/NumberFormatException.h"
#include "base/core/StringBuilder.h"
#include "base/core/TextEncoding.h"

#include <FLAC/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <string>

namespace dsp {

using base::core::IOException;
using base::core::String;
using base::core::StringBuilder;

namespace {

// What libFLAC's search may read before the reader searches itself: 16 frames of the largest size
// STREAMINFO allows, and at least 256 KiB. The searches that found their frame in an hour of CD
// audio read 48 KiB at most (measured).
constexpr uint64_t kSearchFramesBudget = 16;
constexpr uint64_t kLeastSearchBudget = 256 * 1024;

// Frames can only declare 8 bits or more, so once STREAMINFO passes this every sample converts
// to a finite float.
constexpr uint32_t kFewestBitsPerSample = 4;

// A Vorbis comment field name, compared as the Vorbis comment format defines it: ASCII letters
// in either case (ffmpeg writes "artist").
bool isFieldName(std::string const& name, char const* expected) {
    if (name.size() != std::strlen(expected))
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != expected[i])
            return false;
    }
    return true;
}

// UTF-8 when the bytes are valid UTF-8, else Latin-1, else nothing.
String decodeCommentValue(char const* value, size_t length) {
    int const byteCount = static_cast<int>(length);
    try {
        return String(value, byteCount, base::core::TextEncoding::getUTF8());
    } catch (IOException const&) {
    }
    try {
        return String(value, byteCount, base::core::TextEncoding::getLatin1());
    } catch (IOException const&) {
    }
    return String();
}

}  // namespace

FlacDecoderImpl::FlacDecoderImpl(base::core::SmartPtr<base::core::InputStream> const& stream) : mStream(stream) {
    if (!is_valid())
        throw std::bad_alloc();
}

FlacDecoderImpl::~FlacDecoderImpl() = default;

void FlacDecoderImpl::open() {
    set_metadata_respond(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    ::FLAC__StreamDecoderInitStatus const status = init();
    if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        throw IOException(StringBuilder() + "Could not initialize FLAC decoder: " +
                          FLAC__StreamDecoderInitStatusString[status]);

    mReadingMetadata = true;
    ++mLibraryCalls;
    bool const metadataRead = process_until_end_of_metadata();
    mReadingMetadata = false;
    raiseReportedStreamError();
    if (!metadataRead)
        throw IOException(StringBuilder() + "Error reading metadata from FLAC file: " + failureReason());

    if (!mHasStreamInfo)
        throw IOException(String("No metadata found in FLAC file"));
    if (mSampleRate == 0)
        throw IOException(String("Sample rate is 0"));
    if (mChannelCount == 0)
        throw IOException(String("Channel count is 0"));
    if (mBitsPerSample == 0)
        throw IOException(String("No bits per sample"));
    // The format allows 1 to 3 bits, which the float scale cannot serve: 1 bit divides by zero,
    // 2 bits read -2.0. No encoder writes them (`flac` refuses depths below 4).
    if (mBitsPerSample < kFewestBitsPerSample)
        throw IOException(StringBuilder() + "Invalid bits per sample in FLAC file: " + mBitsPerSample);
    if (!mLastError.isEmpty())
        throw IOException(StringBuilder() + "Error opening FLAC file: " + mLastError);
    updateScale();

    FLAC__uint64 audioStart = 0;
    mAudioStartKnown = get_decode_position(&audioStart);
    mAudioStart = audioStart;
    if (mTotalSamples == 0)
        countFramesOfUnknownLength();
}

// A writer that could not seek back (flac or ffmpeg writing to a pipe) leaves 0 total samples
// in STREAMINFO. Such a stream is read once to count its frames, so that it does not read as
// empty; a stream that truly holds no audio still counts 0. The frames are counted by their
// headers and checksums, as a seek finds them, at a cost in the bytes: libFLAC, even when it
// only skips a frame, writes each of its residuals, which a crafted frame holds 65,535 of in 13
// bytes. libFLAC decides about each place where the intact frames end (damage, a tag behind,
// the cut of a partial download, a change of format), as a straight decode would.
void FlacDecoderImpl::countFramesOfUnknownLength() {
    if (!mStream->canSeek())
        return;
    std::optional<FlacFrameLocator> locator;
    if (canSearchItself())
        locator.emplace(*mStream, streamFacts());
    FrameStart at{0, mAudioStart};
    for (;;) {
        if (locator) {
            at = locator->endOfIntactFrames(at);
            if (at.offset >= mStream->getLength())
                break;
            flush();
            mStream->seek(at.offset);
        }
        ++mLibraryCalls;
        bool const skipped = skip_single_frame();
        // A frame that fails to decode ends the count: the frames before it are the readable
        // ones, and a read that goes on past them raises the error, as it does for a stream
        // whose length is known.
        if (mStreamErrorPending) {
            mCountEndError = mLastError;
            break;
        }
        if (!skipped || get_state() == FLAC__STREAM_DECODER_ABORTED) {
            mCountEndError = StringBuilder() + "Error reading frames from flac file: " + failureReason();
            break;
        }
        if (get_state() == FLAC__STREAM_DECODER_END_OF_STREAM)
            break;
        if (char const* formatChange = formatChangeOf(get_sample_rate(), get_channels(), get_bits_per_sample())) {
            mCountEndError = StringBuilder() + "Error reading frames from flac file: " + formatChange;
            break;
        }
        at.sample += get_blocksize();
        FLAC__uint64 next = 0;
        if (locator && !get_decode_position(&next))
            locator.reset();
        at.offset = next;
    }
    mStreamErrorPending = false;
    mLastError = String();

    mIgnoreMetadata = true;
    ++mLibraryCalls;
    bool const rewound = reset() && process_until_end_of_metadata();
    mIgnoreMetadata = false;
    raiseReportedStreamError();
    if (!rewound)
        throw IOException(StringBuilder() + "Error reading metadata from FLAC file: " + failureReason());
    mTotalSamples = at.sample;
    mBlockStart = 0;
    mBlockFrames = mReadIndex = 0;
}

uint32_t FlacDecoderImpl::ensureDecoded() {
    if (mBlockFrames != mReadIndex)
        return mBlockFrames - mReadIndex;
    mBlockStart += mBlockFrames;
    mReadIndex = mBlockFrames = 0;
    if (mBlockStart >= mTotalSamples) {
        if (!mCountEndError.isEmpty() && mBlockStart == mTotalSamples)
            throw IOException(mCountEndError);
        return 0;
    }
    if (mPositionLost) {
        String const failure = moveLibraryTo(mBlockStart);
        if (!failure.isEmpty())
            throw IOException(StringBuilder() + "Error reading frames from flac file: " + failure);
        if (mBlockFrames != 0)
            return mBlockFrames - mReadIndex;
    }
    decodeNextBlock();
    return mBlockFrames;
}

void FlacDecoderImpl::decodeNextBlock() {
    ++mLibraryCalls;
    mLastError = String();
    bool const decoded = process_single();
    // Two endings are failures, not the end of the frames: an aborted decoder answers later
    // calls as if the stream had ended, and a stream that ends before the frames it reports
    // was cut short.
    bool const endedEarly = mBlockFrames == 0 && get_state() == FLAC__STREAM_DECODER_END_OF_STREAM;
    if (!mStreamErrorPending && decoded && get_state() != FLAC__STREAM_DECODER_ABORTED && !endedEarly)
        return;
    // Whatever the library handed over may belong to a later frame (it skips damage to the next
    // frame it can decode), and where it stands is unknown: the next read seeks back to here.
    loseLibraryPosition();
    raiseReportedStreamError();
    throw IOException(StringBuilder() + "Error reading frames from flac file: " + failureReason());
}

void FlacDecoderImpl::seekToFrame(uint64_t frame) {
    if (!mPositionLost) {
        if (frame == mBlockStart && mReadIndex == 0)
            return;
        if (mReadIndex != mBlockFrames && frame >= mBlockStart && frame <= mBlockStart + mBlockFrames) {
            mReadIndex = static_cast<uint32_t>(frame - mBlockStart);
            return;
        }
    }
    mBlockStart = frame;
    mReadIndex = mBlockFrames = 0;
    // At or past the end there is nothing to decode, and libFLAC refuses such a target; reads
    // then return 0, as they do for WAV.
    if (frame >= mTotalSamples) {
        mPositionLost = false;
        return;
    }
    String const failure = moveLibraryTo(frame);
    if (!failure.isEmpty())
        throw IOException(StringBuilder() + "Error seeking to position in flac file: " + failure);
}

String FlacDecoderImpl::moveLibraryTo(uint64_t frame) {
    String const failure = seekLibrary(frame);
    if (failure.isEmpty() || !mAudioStartKnown || !mStream->canSeek())
        return failure;
    String walkFailure;
    try {
        walkFailure = decodeForwardTo(frameStartBefore(frame), frame);
    } catch (base::core::Exception const& e) {
        walkFailure = e.getMessage();
    }
    if (walkFailure.isEmpty())
        return walkFailure;
    loseLibraryPosition();
    mBlockStart = frame;
    return walkFailure;
}

bool FlacDecoderImpl::canSearchItself() {
    return mAudioStartKnown && mStream->canSeek() && mStream->canGetLength();
}

FlacFrameLocator::StreamFacts FlacDecoderImpl::streamFacts() {
    FlacFrameLocator::StreamFacts facts;
    facts.audioStart = mAudioStart;
    facts.length = mStream->getLength();
    facts.totalSamples = mTotalSamples;
    facts.sampleRate = mSampleRate;
    facts.channels = mChannelCount;
    facts.fixedBlockSize = mFixedBlockSize;
    return facts;
}

FlacDecoderImpl::FrameStart FlacDecoderImpl::frameStartBefore(uint64_t frame) {
    if (!mStream->canGetLength())
        return FrameStart{0, mAudioStart};
    return FlacFrameLocator(*mStream, streamFacts()).frameStartBefore(frame);
}

String FlacDecoderImpl::seekLibrary(uint64_t frame) {
    ++mLibraryCalls;
    mLastError = String();
    // The library narrows its search with the frames it decoded last; on a damaged stream that
    // can make the frame it settles on depend on what was read before. A flushed decoder
    // searches the whole stream (and an aborted one needs the flush to seek at all).
    flush();
    mSearchBudgeted = canSearchItself();
    uint32_t const blockSize = mMaxBlockSize != 0 ? mMaxBlockSize : FLAC__MAX_BLOCK_SIZE;
    mSearchBytesLeft =
        std::max(kLeastSearchBudget, kSearchFramesBudget * largestFlacFrameBytes(blockSize, mChannelCount));
    bool const sought = seek_absolute(frame);
    mSearchBudgeted = false;
    // A successful seek has decoded the frame asked for; what the library met on the way
    // there does not concern it.
    mStreamErrorPending = false;
    if (sought) {
        mPositionLost = false;
        return String();
    }
    String const reason = failureReason();
    flush();
    loseLibraryPosition();
    return reason;
}

// Decodes block by block, as a straight decode does, from a frame start until the block that
// holds `frame`.
String FlacDecoderImpl::decodeForwardTo(FrameStart const from, uint64_t frame) {
    flush();
    mStream->seek(from.offset);
    mBlockStart = from.sample;
    mReadIndex = mBlockFrames = 0;
    for (;;) {
        ++mLibraryCalls;
        mLastError = String();
        bool const decoded = process_single();
        // A stream that ends on the way, as a partial download does, cannot reach the frame,
        // whatever the library met at its cut.
        if (mBlockFrames == 0 && get_state() == FLAC__STREAM_DECODER_END_OF_STREAM) {
            mStreamErrorPending = false;
            return StringBuilder() + "the data ends at frame " + mBlockStart + ", before frame " + frame;
        }
        if (mStreamErrorPending || !decoded || get_state() == FLAC__STREAM_DECODER_ABORTED || mBlockFrames == 0) {
            mStreamErrorPending = false;
            return failureReason();
        }
        uint64_t const end = mBlockStart + mBlockFrames;
        if (frame < end) {
            mReadIndex = static_cast<uint32_t>(frame - mBlockStart);
            mPositionLost = false;
            return String();
        }
        mBlockStart = end;
        mBlockFrames = 0;
    }
}

void FlacDecoderImpl::loseLibraryPosition() {
    mPositionLost = true;
    mReadIndex = mBlockFrames = 0;
}

void FlacDecoderImpl::toFloatInterleaved(float* destination, uint32_t frames) {
    int32_t const* samples = mSamples.data() + static_cast<size_t>(mReadIndex) * mChannelCount;
    size_t const count = static_cast<size_t>(frames) * mChannelCount;
    double const scale = mScale;
    for (size_t i = 0; i < count; ++i)
        destination[i] = static_cast<float>(static_cast<double>(samples[i]) * scale);
    mReadIndex += frames;
}

void FlacDecoderImpl::toFloatChannels(float* const* channels, uint32_t offset, uint32_t frames) {
    int32_t const* samples = mSamples.data() + static_cast<size_t>(mReadIndex) * mChannelCount;
    for (uint32_t i = 0; i < frames; ++i) {
        for (uint32_t c = 0; c < mChannelCount; ++c)
            channels[c][offset + i] = static_cast<float>(static_cast<double>(*samples++) * mScale);
    }
    mReadIndex += frames;
}

void FlacDecoderImpl::toInt16Interleaved(int16_t* destination, uint32_t frames, uint8_t bits) {
    int32_t const* samples = mSamples.data() + static_cast<size_t>(mReadIndex) * mChannelCount;
    size_t const count = static_cast<size_t>(frames) * mChannelCount;
    // Shifts beyond the sample width are outside the contract; they are clamped so they stay defined.
    uint32_t const have = mBitsPerSample;
    if (bits == have) {
        for (size_t i = 0; i < count; ++i)
            destination[i] = static_cast<int16_t>(static_cast<uint16_t>(samples[i]));
    } else if (bits < have) {
        uint32_t const shift = have - bits > 31 ? 31 : have - bits;
        for (size_t i = 0; i < count; ++i)
            destination[i] = static_cast<int16_t>(static_cast<uint16_t>(samples[i] >> shift));
    } else {
        uint32_t const shift = bits - have > 31 ? 31 : bits - have;
        for (size_t i = 0; i < count; ++i)
            destination[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(samples[i]) << shift));
    }
    mReadIndex += frames;
}

::FLAC__StreamDecoderReadStatus FlacDecoderImpl::read_callback(FLAC__byte buffer[], size_t* bytes) {
    if (*bytes == 0)
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    if (mReadingMetadata && mStreamErrorPending) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    if (mSearchBudgeted) {
        if (mSearchBytesLeft == 0) {
            recordError(String("libFLAC's search read as much as it may"));
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        *bytes = static_cast<size_t>(std::min<uint64_t>(*bytes, mSearchBytesLeft));
    }
    try {
        uint64_t const count = mStream->readBytes(buffer, *bytes);
        *bytes = static_cast<size_t>(count);
        if (mSearchBudgeted)
            mSearchBytesLeft -= count;
        return count > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    } catch (base::core::Exception const& e) {
        recordError(e.getMessage());
    } catch (...) {
        recordError(String("Unexpected error reading the stream"));
    }
    *bytes = 0;
    return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
}

// A position past the end holds no frame. A file takes it and a memory stream refuses it, and
// libFLAC's search, sent there by a seek point that lies, went on to settle elsewhere in a damaged
// file where it gave up in memory: it is refused on every stream.
::FLAC__StreamDecoderSeekStatus FlacDecoderImpl::seek_callback(FLAC__uint64 absolute_byte_offset) {
    try {
        if (!mStream->canSeek())
            return FLAC__STREAM_DECODER_SEEK_STATUS_UNSUPPORTED;
        if (mStream->canGetLength() && absolute_byte_offset > mStream->getLength())
            return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        mStream->seek(absolute_byte_offset);
        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    } catch (base::core::Exception const& e) {
        recordError(e.getMessage());
    } catch (...) {
        recordError(String("Unexpected error seeking the stream"));
    }
    return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

::FLAC__StreamDecoderTellStatus FlacDecoderImpl::tell_callback(FLAC__uint64* absolute_byte_offset) {
    try {
        if (!mStream->canGetPosition())
            return FLAC__STREAM_DECODER_TELL_STATUS_UNSUPPORTED;
        *absolute_byte_offset = mStream->getPosition();
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    } catch (base::core::Exception const& e) {
        recordError(e.getMessage());
    } catch (...) {
        recordError(String("Unexpected error asking the stream position"));
    }
    return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
}

::FLAC__StreamDecoderLengthStatus FlacDecoderImpl::length_callback(FLAC__uint64* stream_length) {
    try {
        if (!mStream->canGetLength())
            return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
        *stream_length = mStream->getLength();
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    } catch (...) {
        return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
    }
}

// libFLAC's seek asks this whenever a read comes back short: answering false past the last
// frame (or inside bytes that follow it, such as an ID3v1 tag) makes the search take the end for
// a stream that merely paused, and the seek fails.
bool FlacDecoderImpl::eof_callback() {
    try {
        return mStream->canGetLength() && mStream->canGetPosition() && mStream->getPosition() >= mStream->getLength();
    } catch (...) {
        return false;
    }
}

::FLAC__StreamDecoderWriteStatus FlacDecoderImpl::write_callback(::FLAC__Frame const* frame,
                                                                 FLAC__int32 const* const buffer[]) {
    try {
        return takeBlock(frame->header, buffer);
    } catch (...) {
        try {
            recordError(String("Out of memory for a decoded block"));
        } catch (...) {
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
}

::FLAC__StreamDecoderWriteStatus FlacDecoderImpl::takeBlock(::FLAC__FrameHeader const& header,
                                                            FLAC__int32 const* const buffer[]) {
    if (char const* formatChange = formatChangeOf(header.sample_rate, header.channels, header.bits_per_sample)) {
        recordError(String(formatChange));
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    if (followsMissingFrames(header)) {
        recordError(StringBuilder() + "Frames are missing from frame " + mBlockStart + " to frame " +
                    header.number.sample_number);
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    if (header.bits_per_sample != mBitsPerSample) {
        mBitsPerSample = header.bits_per_sample;
        updateScale();
    }
    ++mDecodedBlocks;
    uint32_t const n = header.blocksize;
    if (n > mCapacityFrames) {
        mSamples.resize(static_cast<size_t>(mChannelCount) * n);
        mCapacityFrames = n;
    }
    int32_t* out = mSamples.data();
    uint32_t const channels = mChannelCount;
    if (channels == 2) {
        FLAC__int32 const* left = buffer[0];
        FLAC__int32 const* right = buffer[1];
        for (uint32_t i = 0; i < n; ++i) {
            out[2 * i] = left[i];
            out[2 * i + 1] = right[i];
        }
    } else {
        for (uint32_t c = 0; c < channels; ++c) {
            FLAC__int32 const* in = buffer[c];
            for (uint32_t i = 0; i < n; ++i)
                out[static_cast<size_t>(i) * channels + c] = in[i];
        }
    }
    // The block starts where the previous one ended, or at the target of a seek (the library
    // hands over the part of the frame from the target on). The frame header's own number is
    // not used: libFLAC derives it from STREAMINFO's block size, which broken files get wrong.
    // Never more frames than the stream reports: STREAMINFO may claim fewer than it holds.
    uint32_t frames = n;
    if (mBlockStart >= mTotalSamples)
        frames = 0;
    else if (mTotalSamples - mBlockStart < frames)
        frames = static_cast<uint32_t>(mTotalSamples - mBlockStart);
    mReadIndex = 0;
    mBlockFrames = frames;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Where frames are missing (cut out, or their header lost) the next intact frame names a later
// start than where the block before ended. libFLAC's seek puts it where its number says, so a
// straight decode that numbered it on would give other samples at the same frame than a seek:
// it stops there, as at damage. Only numbers that STREAMINFO's fixed block size makes
// trustworthy count (a frame of that size, or the last one); numbers that fall behind, as in
// copies of one frame, are left to the straight count.
bool FlacDecoderImpl::followsMissingFrames(::FLAC__FrameHeader const& header) const {
    if (mFixedBlockSize == 0 || header.number_type != FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER)
        return false;
    uint64_t const start = header.number.sample_number;
    bool const trusted = header.blocksize == mFixedBlockSize || start + header.blocksize == mTotalSamples;
    return trusted && start > mBlockStart;
}

char const* FlacDecoderImpl::formatChangeOf(uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSample) const {
    if (sampleRate != mSampleRate)
        return "Sample rate changed during reading";
    if (channels != mChannelCount)
        return "Channel count changed during reading";
    if (bitsPerSample == 0)
        return "No bits per sample when reading";
    return nullptr;
}

void FlacDecoderImpl::metadata_callback(::FLAC__StreamMetadata const* metadata) {
    if (mIgnoreMetadata)
        return;
    try {
        if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
            ::FLAC__StreamMetadata_StreamInfo const& info = metadata->data.stream_info;
            mSampleRate = info.sample_rate;
            mChannelCount = info.channels;
            mTotalSamples = info.total_samples;
            mBitsPerSample = info.bits_per_sample;
            mFixedBlockSize = info.min_blocksize == info.max_blocksize ? info.max_blocksize : 0;
            mMaxBlockSize = info.max_blocksize;
            mHasStreamInfo = true;
        } else if (metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            readVorbisComments(metadata->data.vorbis_comment);
        }
    } catch (base::core::Exception const& e) {
        recordError(e.getMessage());
    } catch (...) {
        recordError(String("Unexpected error reading metadata"));
    }
}

void FlacDecoderImpl::readVorbisComments(::FLAC__StreamMetadata_VorbisComment const& comments) {
    for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
        ::FLAC__StreamMetadata_VorbisComment_Entry const& entry = comments.comments[i];
        if (!entry.entry)
            continue;
        // The library's entry check also demands a UTF-8 value, which would leave no value for
        // the Latin-1 reading below: only the form "NAME=value" with a legal name is checked.
        char const* bytes = reinterpret_cast<char const*>(entry.entry);
        auto const* equals = static_cast<char const*>(std::memchr(bytes, '=', entry.length));
        if (!equals)
            continue;
        std::string const name(bytes, static_cast<size_t>(equals - bytes));
        if (!FLAC__format_vorbiscomment_entry_name_is_legal(name.c_str()))
            continue;
        char const* value = equals + 1;
        size_t const valueLength = entry.length - name.size() - 1;
        if (isFieldName(name, "ARTIST")) {
            mArtist = decodeCommentValue(value, valueLength);
        } else if (isFieldName(name, "ALBUM")) {
            mAlbum = decodeCommentValue(value, valueLength);
        } else if (isFieldName(name, "TRACKNUMBER")) {
            try {
                mTrackNumber = decodeCommentValue(value, valueLength).asInt32(10);
            } catch (base::core::NumberFormatException const&) {
            }
        }
    }
}

void FlacDecoderImpl::error_callback(::FLAC__StreamDecoderErrorStatus status) {
    mStreamErrorPending = true;
    try {
        recordError(String(FLAC__StreamDecoderErrorStatusString[status]));
    } catch (...) {
        // No memory for the message: the error still ends the read, with the previous text.
    }
}

void FlacDecoderImpl::recordError(String const& message) noexcept {
    mLastError = message;
}

void FlacDecoderImpl::raiseReportedStreamError() {
    if (!mStreamErrorPending)
        return;
    mStreamErrorPending = false;
    throw IOException(mLastError);
}

String FlacDecoderImpl::failureReason() const {
    // libFLAC fails some calls (a metadata block running past its end, a stream ending inside a
    // frame) without a callback to say why; its state then names the reason.
    if (!mLastError.isEmpty())
        return mLastError;
    return String(FLAC__StreamDecoderStateString[get_state()]);
}

void FlacDecoderImpl::updateScale() {
    mScale = 1.0 / (std::ldexp(1.0, static_cast<int>(mBitsPerSample) - 1) - 1.0);
}

}  // namespace dsp
