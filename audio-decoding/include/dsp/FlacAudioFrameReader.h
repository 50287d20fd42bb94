#pragma once

#include "base/core/InputStream.h"
#include "base/core/SmartPtr.h"
#include "dsp/AudioFrameReader.h"
#include "dsp/FlacDecoderImpl.h"

namespace dsp {

// Frames of a FLAC stream: reads deliver the current decoded block and decode the next one on
// demand; seeking uses the library's sample-accurate seek unless the frame is in the block, and
// where that search fails, decodes from the frame's start found in the stream's bytes.
class FlacAudioFrameReader : public AudioFrameReader {
public:
    // Takes ownership of the opened decoder.
    FlacAudioFrameReader(base::core::SmartPtr<base::core::InputStream> const& stream, FlacDecoderImpl* decoder);
    ~FlacAudioFrameReader() override;

    uint32_t readFrames(float* const* channels, uint32_t offset, uint32_t frames) override;
    uint32_t readInterleavedFloatFrames(float* destination, uint32_t frames) override;
    uint32_t readInterleaved16BitFrames(int16_t* destination, uint32_t frames, uint8_t bits) override;
    bool supportsSeek() override;
    void seekToFrame(uint64_t frame) override;
    void close() override;
    base::core::String getArtist() override;
    base::core::String getAlbum() override;
    int32_t getTrackNumber() override;

    // Null after closing.
    FlacDecoderImpl const* getDecoder() const { return mDecoder; }

private:
    FlacDecoderImpl& openDecoder();
    // Frames the next read may deliver: min(requested, frames left in the block).
    uint32_t available(uint32_t requested);

    base::core::SmartPtr<base::core::InputStream> mStream;
    FlacDecoderImpl* mDecoder;
};

}  // namespace dsp
