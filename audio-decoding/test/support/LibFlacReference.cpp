/*
 * Decodes FLAC bytes held in memory with libFLAC's stream decoder and records what comes out, as a
 * reference for tests. Source is the shared state that every callback reaches through the
 * client-data pointer. readFrom and tell serve the bytes, keep appends each frame's samples and
 * its position, and noteError marks the decode as failed. decodeWithLibFlac reads the metadata,
 * then steps one frame at a time. Before each step it notes the byte offset so that keep can tag
 * the frame, and decoding stops at the first error or at the end.
 */
#include "LibFlacReference.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace dsp::test {

namespace {

// Holds only a reference to the bytes, so the vector must outlive the decode.
struct Source {
    explicit Source(std::vector<uint8_t> const& from) : bytes(from) {}
    std::vector<uint8_t> const& bytes;
    size_t position = 0;
    uint64_t frameOffset = 0;  // where the frame being decoded starts
    LibFlacDecode decode;
    bool failed = false;
};

FLAC__StreamDecoderReadStatus readFrom(FLAC__StreamDecoder const*, FLAC__byte buffer[], size_t* bytes, void* data) {
    auto& source = *static_cast<Source*>(data);
    // Serves at most what remains; the subtraction cannot wrap because position only ever grows by
    // count.
    size_t const count = std::min(*bytes, source.bytes.size() - source.position);
    std::memcpy(buffer, source.bytes.data() + source.position, count);
    source.position += count;
    *bytes = count;
    return count > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderTellStatus tell(FLAC__StreamDecoder const*, FLAC__uint64* offset, void* data) {
    *offset = static_cast<Source*>(data)->position;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

// The first sample of a frame is the count of frames already stored, e.g. 16384 interleaved stereo
// samples give 8192. It is computed before channels is updated, so the first frame gets 0.
FLAC__StreamDecoderWriteStatus keep(FLAC__StreamDecoder const*, FLAC__Frame const* frame,
                                    FLAC__int32 const* const buffer[], void* data) {
    auto& source = *static_cast<Source*>(data);
    // Refusing further frames keeps the record to the frames decoded before the first error.
    if (source.failed)  // a frame libFLAC handed over after reporting damage is not part of it
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    RawAudio& audio = source.decode.audio;
    uint64_t const sample = audio.channels ? audio.samples.size() / audio.channels : 0;
    source.decode.frames.push_back({sample, source.frameOffset, frame->header.blocksize});
    audio.channels = frame->header.channels;
    audio.bits = frame->header.bits_per_sample;
    audio.sampleRate = frame->header.sample_rate;
    for (uint32_t i = 0; i < frame->header.blocksize; ++i)
        for (uint32_t c = 0; c < frame->header.channels; ++c)
            audio.samples.push_back(buffer[c][i]);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void noteError(FLAC__StreamDecoder const*, FLAC__StreamDecoderErrorStatus, void* data) {
    static_cast<Source*>(data)->failed = true;
}

struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};

}  // namespace

LibFlacDecode decodeWithLibFlac(std::vector<uint8_t> const& bytes) {
    Source source(bytes);
    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder(FLAC__stream_decoder_new());
    FLAC__stream_decoder_init_stream(decoder.get(), readFrom, nullptr, tell, nullptr, nullptr, keep, nullptr, noteError,
                                     &source);
    FLAC__stream_decoder_process_until_end_of_metadata(decoder.get());
    // The decoder states ordered before END_OF_STREAM are the working ones, so the loop ends at
    // the end of the stream or at any error state.
    while (!source.failed && FLAC__stream_decoder_get_state(decoder.get()) < FLAC__STREAM_DECODER_END_OF_STREAM) {
        FLAC__uint64 offset = 0;
        FLAC__stream_decoder_get_decode_position(decoder.get(), &offset);
        source.frameOffset = offset;
        if (!FLAC__stream_decoder_process_single(decoder.get()))
            break;
        // A step may consume metadata or bytes without yielding a frame; framesEnd moves only when
        // this step stored a frame that starts at the noted offset.
        if (!source.decode.frames.empty() && source.decode.frames.back().offset == offset) {
            FLAC__stream_decoder_get_decode_position(decoder.get(), &offset);
            source.decode.framesEnd = offset;
        }
    }
    source.decode.complete =
        !source.failed && FLAC__stream_decoder_get_state(decoder.get()) == FLAC__STREAM_DECODER_END_OF_STREAM;
    return std::move(source.decode);
}

}  // namespace dsp::test
