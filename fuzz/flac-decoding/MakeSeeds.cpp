// Writes the seed inputs of the FLAC fuzzer: small streams of several layouts made by the
// libFLAC encoder, each prefixed by the fuzzer's control byte.
#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Layout {
    char const* name;
    uint32_t channels;
    uint32_t bits;
    uint32_t sampleRate;
    uint32_t blockSize;
    uint32_t frames;
    bool lengthKnown;  // false: as written to a pipe, STREAMINFO has no length
    bool tags;
};

struct Sink {
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

FLAC__StreamEncoderWriteStatus writeAt(FLAC__StreamEncoder const*, FLAC__byte const buffer[], size_t bytes, uint32_t,
                                       uint32_t, void* out) {
    auto& sink = *static_cast<Sink*>(out);
    if (sink.bytes.size() < sink.position + bytes)
        sink.bytes.resize(sink.position + bytes);
    std::copy(buffer, buffer + bytes, sink.bytes.begin() + static_cast<std::ptrdiff_t>(sink.position));
    sink.position += bytes;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus seekTo(FLAC__StreamEncoder const*, FLAC__uint64 offset, void* out) {
    static_cast<Sink*>(out)->position = static_cast<size_t>(offset);
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus tell(FLAC__StreamEncoder const*, FLAC__uint64* offset, void* out) {
    *offset = static_cast<Sink*>(out)->position;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

std::vector<uint8_t> encode(Layout const& layout) {
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(encoder, layout.channels);
    FLAC__stream_encoder_set_bits_per_sample(encoder, layout.bits);
    FLAC__stream_encoder_set_sample_rate(encoder, layout.sampleRate);
    FLAC__stream_encoder_set_blocksize(encoder, layout.blockSize);
    FLAC__stream_encoder_set_compression_level(encoder, 5);
    FLAC__stream_encoder_set_total_samples_estimate(encoder, layout.lengthKnown ? layout.frames : 0);

    std::vector<FLAC__StreamMetadata*> metadata;
    if (layout.tags) {
        FLAC__StreamMetadata* comments = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
        for (char const* text : {"ARTIST=Seed", "ALBUM=Fuzz", "TRACKNUMBER=7"}) {
            FLAC__StreamMetadata_VorbisComment_Entry entry;
            entry.length = static_cast<FLAC__uint32>(std::string(text).size());
            entry.entry = reinterpret_cast<FLAC__byte*>(const_cast<char*>(text));
            FLAC__metadata_object_vorbiscomment_append_comment(comments, entry, true);
        }
        metadata.push_back(comments);
    }
    if (layout.lengthKnown) {
        FLAC__StreamMetadata* table = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
        FLAC__metadata_object_seektable_template_append_spaced_points(table, 4, layout.frames);
        metadata.push_back(table);
    }
    if (!metadata.empty())
        FLAC__stream_encoder_set_metadata(encoder, metadata.data(), static_cast<uint32_t>(metadata.size()));

    Sink sink;
    if (layout.lengthKnown)
        FLAC__stream_encoder_init_stream(encoder, writeAt, seekTo, tell, nullptr, &sink);
    else
        FLAC__stream_encoder_init_stream(encoder, writeAt, nullptr, nullptr, nullptr, &sink);

    // A tone with a little noise, so that the encoder uses several subframe kinds.
    std::vector<FLAC__int32> samples(size_t(layout.frames) * layout.channels);
    double const full = std::ldexp(1.0, int(layout.bits) - 2);
    uint32_t state = 1;
    for (uint32_t i = 0; i < layout.frames; ++i)
        for (uint32_t c = 0; c < layout.channels; ++c) {
            state = state * 1664525u + 1013904223u;
            double const tone = std::sin(2 * M_PI * (300.0 + 50 * c) * i / layout.sampleRate);
            double const noise = (double(state >> 8) / double(1 << 24) - 0.5) * (i % 3000 < 1500 ? 0.01 : 0.5);
            samples[size_t(i) * layout.channels + c] = static_cast<FLAC__int32>((tone + noise) * full);
        }
    FLAC__stream_encoder_process_interleaved(encoder, samples.data(), layout.frames);
    FLAC__stream_encoder_finish(encoder);
    FLAC__stream_encoder_delete(encoder);
    for (FLAC__StreamMetadata* block : metadata)
        FLAC__metadata_object_delete(block);
    return sink.bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::string const folder = argv[1];
    Layout const layouts[] = {
        {"mono16", 1, 16, 44100, 256, 2000, true, false},
        {"stereo16", 2, 16, 48000, 1024, 5000, true, true},
        {"stereo24", 2, 24, 96000, 192, 1500, true, false},
        {"three8", 3, 8, 8000, 576, 2000, true, true},
        {"mono32", 1, 32, 48000, 512, 1500, true, false},
        {"six16", 6, 16, 48000, 128, 600, true, false},
        {"stereo16-no-length", 2, 16, 44100, 512, 2500, false, false},
    };
    int control = 0;
    for (Layout const& layout : layouts) {
        std::vector<uint8_t> bytes = encode(layout);
        if (bytes.empty())
            return 1;
        bytes.insert(bytes.begin(), uint8_t(control++ % 4));
        std::FILE* file = std::fopen((folder + "/" + layout.name).c_str(), "wb");
        if (!file)
            return 1;
        bool const written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (std::fclose(file) != 0 || !written)
            return 1;
    }
    return 0;
}
