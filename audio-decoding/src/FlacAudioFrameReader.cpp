/*
 * Adapts a FlacDecoderImpl to the AudioFrameReader calls: each read asks the decoder how many
 * decoded frames remain in its current block, decoding the next block when it is used up, then
 * converts at most that many and returns the count, so one call never crosses a block. The reader
 * owns the decoder through a raw pointer that close deletes and clears; later non-empty reads and
 * seeks throw, while the tag getters answer empty or zero values. open hands the decoder over only
 * once it has opened.
 */
#include "dsp/FlacAudioFrameReader.h"

#include "base/core/IOException.h"
#include "dsp/FlacAudioDecoderMethod.h"

#include <memory>

namespace dsp {

FlacAudioFrameReader::FlacAudioFrameReader(base::core::SmartPtr<base::core::InputStream> const& stream,
                                           FlacDecoderImpl* decoder)
    : AudioFrameReader(decoder->getChannelCount(), static_cast<int32_t>(decoder->getSampleRate()),
                       static_cast<int64_t>(decoder->getTotalSamples())),
      mStream(stream),
      mDecoder(decoder) {}

FlacAudioFrameReader::~FlacAudioFrameReader() {
    try {
        close();
    } catch (...) {
        // A destructor may not raise; the decoder is gone and the stream's own destruction
        // releases the file.
    }
}

FlacDecoderImpl& FlacAudioFrameReader::openDecoder() {
    if (!mDecoder)
        throw base::core::IOException(base::core::String("FLAC decoder has been closed"));
    return *mDecoder;
}

uint32_t FlacAudioFrameReader::available(uint32_t requested) {
    // Zero means the frames have ended, which ends AudioFrameReader's loops.
    uint32_t const left = openDecoder().ensureDecoded();
    return requested < left ? requested : left;
}

uint32_t FlacAudioFrameReader::readFrames(float* const* channels, uint32_t offset, uint32_t frames) {
    if (frames == 0)
        return 0;
    uint32_t const k = available(frames);
    mDecoder->toFloatChannels(channels, offset, k);
    return k;
}

uint32_t FlacAudioFrameReader::readInterleavedFloatFrames(float* destination, uint32_t frames) {
    if (frames == 0)
        return 0;
    uint32_t const k = available(frames);
    mDecoder->toFloatInterleaved(destination, k);
    return k;
}

uint32_t FlacAudioFrameReader::readInterleaved16BitFrames(int16_t* destination, uint32_t frames, uint8_t bits) {
    if (frames == 0)
        return 0;
    uint32_t const k = available(frames);
    mDecoder->toInt16Interleaved(destination, k, bits);
    return k;
}

bool FlacAudioFrameReader::supportsSeek() {
    return mStream->canSeek();
}

void FlacAudioFrameReader::seekToFrame(uint64_t frame) {
    openDecoder().seekToFrame(frame);
}

void FlacAudioFrameReader::close() {
    if (!mDecoder)
        return;
    // Taken into a unique_ptr first, so the decoder is deleted even when finish or the stream's
    // close throws, and a repeat close returns above.
    std::unique_ptr<FlacDecoderImpl> decoder(mDecoder);
    mDecoder = nullptr;
    decoder->finish();
    mStream->close();
}

base::core::String FlacAudioFrameReader::getArtist() {
    return mDecoder ? mDecoder->getArtist() : base::core::String();
}

base::core::String FlacAudioFrameReader::getAlbum() {
    return mDecoder ? mDecoder->getAlbum() : base::core::String();
}

int32_t FlacAudioFrameReader::getTrackNumber() {
    return mDecoder ? mDecoder->getTrackNumber() : 0;
}

base::core::SmartPtr<AudioFrameReader> FlacAudioDecoderMethod::open(
    base::core::SmartPtr<base::core::InputStream> const& stream) {
    auto decoder = std::make_unique<FlacDecoderImpl>(stream);
    decoder->open();
    base::core::SmartPtr<AudioFrameReader> reader(new FlacAudioFrameReader(stream, decoder.get()));
    // Released only after the reader holds the pointer: if making the reader throws, the
    // unique_ptr still deletes the decoder.
    decoder.release();
    return reader;
}

}  // namespace dsp
