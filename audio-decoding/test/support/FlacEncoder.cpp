#include "FlacEncoder.h"

#include "FlacFrames.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace dsp::test {

namespace {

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

struct MetadataDeleter {
    void operator()(FLAC__StreamMetadata* block) const { FLAC__metadata_object_delete(block); }
};
using Metadata = std::unique_ptr<FLAC__StreamMetadata, MetadataDeleter>;

struct EncoderDeleter {
    void operator()(FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete(encoder); }
};

// The frame or sample number of a frame header, in FLAC's UTF-8-like code of up to 36 bits.
std::vector<uint8_t> codedNumber(uint64_t value) {
    if (value < 0x80)
        return {static_cast<uint8_t>(value)};
    size_t length = 2;
    while (length < 7 && value >> (5 * length + 1) != 0)
        ++length;
    std::vector<uint8_t> out(length);
    for (size_t i = length - 1; i > 0; --i, value >>= 6)
        out[i] = static_cast<uint8_t>(0x80 | (value & 0x3F));
    out[0] = static_cast<uint8_t>((0xFF << (8 - length)) | value);
    return out;
}

void putBigEndian(std::vector<uint8_t>& bytes, size_t at, size_t width, uint64_t value) {
    for (size_t i = 0; i < width; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

// The one frame of a stream that holds a single block, renumbered as the variable-size block
// starting at `firstSample`. The encoder numbered it frame 0: a one-byte number after the four
// fixed header bytes.
std::vector<uint8_t> renumberedFrame(std::vector<uint8_t> const& stream, uint64_t firstSample) {
    size_t const start = flacAudioStart(stream.data(), stream.size());
    uint8_t const* frame = stream.data() + start;
    size_t const frameSize = stream.size() - start;
    size_t const headerLength = flacFrameHeaderLength(frame, frameSize);
    if (headerLength == 0 || frame[4] != 0 || frameSize < headerLength + 2)
        throw std::runtime_error("the encoder wrote no single frame numbered 0");
    std::vector<uint8_t> out(frame, frame + 4);
    out[1] |= 1;  // the variable-block-size strategy: frames carry their first sample's number
    std::vector<uint8_t> const number = codedNumber(firstSample);
    out.insert(out.end(), number.begin(), number.end());
    out.insert(out.end(), frame + 5, frame + headerLength - 1);
    out.push_back(flacCrc8(out.data(), out.size()));
    out.insert(out.end(), frame + headerLength, frame + frameSize - 2);
    uint16_t const crc = flacCrc16(out.data(), out.size());
    out.push_back(static_cast<uint8_t>(crc >> 8));
    out.push_back(static_cast<uint8_t>(crc));
    return out;
}

// Bits in stream order: most significant first, bytes filled from their top bit.
class BitWriter {
public:
    void put(uint64_t value, uint32_t count) {
        while (count-- > 0) {
            if (mUsed == 0)
                mBytes.push_back(0);
            if ((value >> count) & 1)
                mBytes.back() |= static_cast<uint8_t>(0x80 >> mUsed);
            mUsed = (mUsed + 1) % 8;
        }
    }
    void putByte(uint8_t value) { put(value, 8); }
    void padToByte() { mUsed = 0; }
    std::vector<uint8_t> const& bytes() const { return mBytes; }

private:
    std::vector<uint8_t> mBytes;
    uint32_t mUsed = 0;
};

}  // namespace

std::vector<uint8_t> encodeFlacInMemory(FlacEncoding const& encoding, std::vector<int32_t> const& interleaved) {
    uint32_t const frames = static_cast<uint32_t>(interleaved.size() / encoding.channels);
    std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> encoder(FLAC__stream_encoder_new());
    FLAC__StreamEncoder* e = encoder.get();
    FLAC__stream_encoder_set_channels(e, encoding.channels);
    FLAC__stream_encoder_set_bits_per_sample(e, encoding.bits);
    FLAC__stream_encoder_set_sample_rate(e, encoding.sampleRate);
    FLAC__stream_encoder_set_blocksize(e, encoding.blockSize);
    FLAC__stream_encoder_set_compression_level(e, 5);
    FLAC__stream_encoder_set_total_samples_estimate(e, encoding.lengthKnown ? frames : 0);

    std::vector<Metadata> blocks;
    if (!encoding.comments.empty()) {
        blocks.emplace_back(FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT));
        for (std::string const& text : encoding.comments) {
            FLAC__StreamMetadata_VorbisComment_Entry entry;
            entry.length = static_cast<FLAC__uint32>(text.size());
            entry.entry = reinterpret_cast<FLAC__byte*>(const_cast<char*>(text.data()));
            FLAC__metadata_object_vorbiscomment_append_comment(blocks.back().get(), entry, true);
        }
    }
    if (encoding.lengthKnown && encoding.seekPoints > 0) {
        blocks.emplace_back(FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE));
        FLAC__metadata_object_seektable_template_append_spaced_points(blocks.back().get(), encoding.seekPoints, frames);
    }
    std::vector<FLAC__StreamMetadata*> pointers;
    for (Metadata const& block : blocks)
        pointers.push_back(block.get());
    if (!pointers.empty())
        FLAC__stream_encoder_set_metadata(e, pointers.data(), static_cast<uint32_t>(pointers.size()));

    Sink sink;
    FLAC__StreamEncoderInitStatus const status =
        encoding.lengthKnown ? FLAC__stream_encoder_init_stream(e, writeAt, seekTo, tell, nullptr, &sink)
                             : FLAC__stream_encoder_init_stream(e, writeAt, nullptr, nullptr, nullptr, &sink);
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        throw std::runtime_error(std::string("FLAC encoder refused: ") + FLAC__StreamEncoderInitStatusString[status]);
    bool const encoded = frames == 0 || FLAC__stream_encoder_process_interleaved(e, interleaved.data(), frames);
    if (!FLAC__stream_encoder_finish(e) || !encoded)
        throw std::runtime_error("FLAC encoding failed");
    return sink.bytes;
}

std::vector<uint8_t> encodeVariableBlockSizeFlac(FlacEncoding const& encoding, std::vector<int32_t> const& interleaved,
                                                 std::vector<uint32_t> const& blockSizes) {
    FlacEncoding whole = encoding;
    whole.seekPoints = 0;  // a table would point into the frames of the whole-signal encoding
    std::vector<uint8_t> const wholeStream = encodeFlacInMemory(whole, interleaved);
    std::vector<uint8_t> out(wholeStream.begin(),
                             wholeStream.begin() + static_cast<std::ptrdiff_t>(
                                                       flacAudioStart(wholeStream.data(), wholeStream.size())));

    FlacEncoding single = encoding;
    single.seekPoints = 0;
    single.comments.clear();
    uint64_t sample = 0;
    size_t smallestFrame = SIZE_MAX, largestFrame = 0;
    for (uint32_t size : blockSizes) {
        auto const first = interleaved.begin() + static_cast<std::ptrdiff_t>(sample * encoding.channels);
        if (interleaved.end() - first < static_cast<std::ptrdiff_t>(size) * encoding.channels)
            throw std::runtime_error("block sizes beyond the samples");
        single.blockSize = size;
        std::vector<uint8_t> const frame =
            renumberedFrame(encodeFlacInMemory(single, std::vector<int32_t>(first, first + size * encoding.channels)),
                            sample);
        out.insert(out.end(), frame.begin(), frame.end());
        smallestFrame = std::min(smallestFrame, frame.size());
        largestFrame = std::max(largestFrame, frame.size());
        sample += size;
    }
    if (sample * encoding.channels != interleaved.size() || blockSizes.empty())
        throw std::runtime_error("block sizes do not cover the samples");

    // STREAMINFO: the smallest block (the last may be smaller), the largest, and the frame sizes.
    uint32_t smallestBlock = blockSizes.size() > 1
                                 ? *std::min_element(blockSizes.begin(), blockSizes.end() - 1)
                                 : blockSizes[0];
    putBigEndian(out, 8, 2, smallestBlock);
    putBigEndian(out, 10, 2, *std::max_element(blockSizes.begin(), blockSizes.end()));
    putBigEndian(out, 12, 3, smallestFrame);
    putBigEndian(out, 15, 3, largestFrame);
    return out;
}

namespace {

// "fLaC" and STREAMINFO as the only metadata block, for mono streams whose blocks all hold
// `blockSize` samples; frame sizes unknown, no MD5 signature.
std::vector<uint8_t> monoStreamInfo(uint32_t blockSize, uint32_t sampleRate, uint32_t bits, uint64_t totalSamples) {
    BitWriter out;
    for (char c : std::string("fLaC"))
        out.putByte(static_cast<uint8_t>(c));
    out.put(0x80, 8);  // the last metadata block: STREAMINFO
    out.put(34, 24);
    out.put(blockSize, 16);  // smallest and largest block
    out.put(blockSize, 16);
    out.put(0, 24);  // frame sizes unknown
    out.put(0, 24);
    out.put(sampleRate, 20);
    out.put(0, 3);  // one channel
    out.put(bits - 1, 5);
    out.put(totalSamples, 36);
    for (int i = 0; i < 16; ++i)
        out.putByte(0);  // no MD5 signature
    return out.bytes();
}

// The header of a mono frame of `blockSize` samples numbered `number`, its rate and depth those
// of STREAMINFO, with its CRC-8.
BitWriter monoFrameHeader(uint64_t number, uint32_t blockSize) {
    BitWriter frame;
    frame.put(0x3FFE, 14);  // sync code
    frame.put(0, 2);        // reserved, fixed block size
    frame.put(7, 4);        // block size in 16 bits after the frame number
    frame.put(0, 4);        // sample rate from STREAMINFO
    frame.put(0, 4);        // one channel
    frame.put(0, 4);        // bits per sample from STREAMINFO, reserved bit
    for (uint8_t b : codedNumber(number))
        frame.putByte(b);
    frame.put(blockSize - 1, 16);
    frame.putByte(flacCrc8(frame.bytes().data(), frame.bytes().size()));
    return frame;
}

// Appends the frame, padded to a byte, and its CRC-16.
void appendFrame(std::vector<uint8_t>& bytes, BitWriter frame) {
    frame.padToByte();
    bytes.insert(bytes.end(), frame.bytes().begin(), frame.bytes().end());
    uint16_t const crc = flacCrc16(frame.bytes().data(), frame.bytes().size());
    bytes.push_back(static_cast<uint8_t>(crc >> 8));
    bytes.push_back(static_cast<uint8_t>(crc));
}

}  // namespace

std::vector<uint8_t> verbatimMonoFlac(uint32_t bits, uint32_t sampleRate, std::vector<int32_t> const& samples) {
    uint64_t const count = samples.size();
    if (bits < 1 || bits > 32 || count < 16 || count > 65536)
        throw std::runtime_error("no such verbatim stream");
    std::vector<uint8_t> bytes = monoStreamInfo(uint32_t(count), sampleRate, bits, count);
    BitWriter frame = monoFrameHeader(0, uint32_t(count));
    frame.put(0x02, 8);  // VERBATIM subframe, no wasted bits
    for (int32_t sample : samples)
        frame.put(static_cast<uint32_t>(sample), bits);
    appendFrame(bytes, frame);
    return bytes;
}

std::vector<uint8_t> silentFramesFlac(SilentFrames const& stream) {
    if (stream.blockSize < 16 || stream.blockSize > 65535 || stream.frames > (uint64_t(1) << 31))
        throw std::runtime_error("no such silent stream");
    std::vector<uint8_t> bytes =
        monoStreamInfo(stream.blockSize, 44100, 16, stream.lengthKnown ? stream.frames * stream.blockSize : 0);
    for (uint64_t n = 0; n < stream.frames; ++n) {
        BitWriter frame = monoFrameHeader(stream.numbered ? n : 0, stream.blockSize);
        if (stream.zeroBitResiduals) {
            frame.putByte(0x10);  // FIXED subframe of order 0, no wasted bits
            frame.put(0, 2);      // residual coded with 4-bit Rice parameters
            frame.put(0, 4);      // partition order 0: one partition
            frame.put(0xF, 4);    // the escape code
            frame.put(0, 5);      // 0 bits a residual
        } else {
            frame.putByte(0x00);  // CONSTANT subframe, no wasted bits
            frame.put(0, 16);     // its value
        }
        appendFrame(bytes, frame);
    }
    return bytes;
}

std::vector<uint8_t> id3v1Tag(std::string const& title) {
    std::vector<uint8_t> tag(128, 0);
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    std::copy_n(title.begin(), std::min<size_t>(title.size(), 30), tag.begin() + 3);
    tag[127] = 255;  // no genre
    return tag;
}

}  // namespace dsp::test
