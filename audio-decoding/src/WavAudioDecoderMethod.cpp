#include "dsp/WavAudioDecoderMethod.h"

#include "base/core/IOException.h"
#include "base/core/RIFFInputStream.h"
#include "base/core/StringBuilder.h"
#include "dsp/AudioFormatNotDirectlySupportedException.h"
#include "dsp/UncompressedAudioFrameReader.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace dsp {

using base::core::InputStream;
using base::core::IOException;
using base::core::RIFFInputStream;
using base::core::SmartPtr;
using base::core::StringBuilder;

namespace {

constexpr uint32_t kRiff = 0x52494646;  // "RIFF"
constexpr uint32_t kRf64 = 0x52463634;  // "RF64"
constexpr uint32_t kRrec = 0x52524543;  // "RREC": a RIFF file still being recorded
constexpr uint32_t kRr64 = 0x52523634;  // "RR64": an RF64 file still being recorded

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;

constexpr uint32_t kFramesPerBuffer = 1024;

SampleDataFormat const* pcmFormat(uint16_t bits) {
    switch (bits) {
        case 8: return &SampleDataFormat::getUInt8();
        case 16: return &SampleDataFormat::getInt16LE();
        case 24: return &SampleDataFormat::getInt24LE();
        case 32: return &SampleDataFormat::getInt32LE();
        default: return nullptr;
    }
}

SampleDataFormat const* floatFormat(uint16_t bits) {
    switch (bits) {
        case 32: return &SampleDataFormat::getFloat32LE();
        case 64: return &SampleDataFormat::getFloat64LE();
        default: return nullptr;
    }
}

// What the format chunks said; a later chunk replaces the shape, and the sample format too
// when it names one this decoder knows.
struct WaveFormat {
    SampleDataFormat const* format = nullptr;
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t blockAlign = 0;
};

uint16_t readUInt16LE(InputStream& s) { return static_cast<uint16_t>(s.readInt16LE()); }
uint32_t readUInt32LE(InputStream& s) { return static_cast<uint32_t>(s.readInt32LE()); }

void readFormatChunk(RIFFInputStream& riff, WaveFormat& wave) {
    uint16_t const tag = readUInt16LE(riff);
    uint16_t const channels = readUInt16LE(riff);
    uint32_t const sampleRate = readUInt32LE(riff);
    readUInt32LE(riff);  // byte rate
    uint16_t const blockAlign = readUInt16LE(riff);
    uint16_t const bits = readUInt16LE(riff);

    SampleDataFormat const* format = nullptr;
    if (tag == kTagPcm) {
        format = pcmFormat(bits);
    } else if (tag == kTagFloat) {
        format = floatFormat(bits);
    } else if (tag == kTagExtensible) {
        readUInt16LE(riff);  // extension size
        readUInt16LE(riff);  // valid bits per sample
        readUInt32LE(riff);  // channel mask
        uint32_t const subFormat = readUInt32LE(riff);
        uint16_t const guid1 = readUInt16LE(riff);
        uint16_t const guid2 = readUInt16LE(riff);
        uint32_t const guid3 = readUInt32LE(riff);
        uint32_t const guid4 = readUInt32LE(riff);
        if (guid1 == 0 && guid2 == 0x0010 && guid3 == 0xAA000080 && guid4 == 0x719B3800)
            format = subFormat == kTagPcm ? pcmFormat(bits) : subFormat == kTagFloat ? floatFormat(bits) : nullptr;
    }
    if (format)
        wave.format = format;
    else if (!wave.format)
        throw AudioFormatNotDirectlySupportedException();

    wave.channels = channels;
    wave.sampleRate = sampleRate;
    wave.blockAlign = std::max<uint32_t>(blockAlign, uint32_t(channels) * uint32_t(wave.format->getBytesPerSample()));
}

// Headers that would divide by zero, overflow the reader's fields or make a frame wider than
// the 16-bit block alignment can say are refused before anything is computed from them.
void checkShape(WaveFormat const& wave) {
    if (wave.channels == 0)
        throw IOException(StringBuilder() + "Invalid channel count in wav file: 0");
    if (wave.sampleRate == 0 || wave.sampleRate > uint32_t(std::numeric_limits<int32_t>::max()))
        throw IOException(StringBuilder() + "Invalid sample rate in wav file: " + wave.sampleRate);
    if (wave.blockAlign == 0 || wave.blockAlign > 0xFFFF)
        throw IOException(StringBuilder() + "Invalid block alignment in wav file: " + wave.blockAlign);
}

// The 64-bit sizes of an RF64 file.
struct Ds64 {
    uint64_t dataSize = 0;
    uint64_t sampleCount = 0;
};

Ds64 readDs64Chunk(RIFFInputStream& riff) {
    readUInt32LE(riff);  // container size, low and high
    readUInt32LE(riff);
    Ds64 sizes;
    uint64_t const dataLow = readUInt32LE(riff);
    sizes.dataSize = (uint64_t(readUInt32LE(riff)) << 32) | dataLow;
    uint64_t const countLow = readUInt32LE(riff);
    sizes.sampleCount = (uint64_t(readUInt32LE(riff)) << 32) | countLow;
    return sizes;
}

// The data chunk's own size word in an RF64 file that keeps the size in ds64 alone.
constexpr uint32_t kSizeInDs64 = 0xFFFFFFFF;

// The bytes a finished RF64 file's data chunk holds. ds64 and the chunk's own 32-bit word both
// give its size, and the frames end where the smaller says: chunks such as LIST follow the data.
// A 0 beside a size that says more is one its writer never filled in (writers that cannot seek
// back leave it, in either field); beside a ds64 size of 4 GiB or more, the 32-bit word cannot
// hold the size (writers that cast it leave its low 32 bits there).
uint64_t rf64DataSize(uint64_t ds64Size, uint32_t chunkSize) {
    if (chunkSize == kSizeInDs64 || chunkSize == 0 || ds64Size > std::numeric_limits<uint32_t>::max())
        return ds64Size;
    return ds64Size == 0 ? chunkSize : std::min<uint64_t>(ds64Size, chunkSize);
}

// The frames of a finished RF64 file: never more than its data chunk holds, since some writers
// count samples of all channels; a count of 0, which writers that cannot seek back leave, gives
// way to the data size.
uint64_t rf64FrameCount(Ds64 const& sizes, uint32_t chunkSize, uint32_t blockAlign) {
    uint64_t const dataFrames = rf64DataSize(sizes.dataSize, chunkSize) / blockAlign;
    return sizes.sampleCount == 0 ? dataFrames : std::min(sizes.sampleCount, dataFrames);
}

bool isRiff64(uint32_t id) { return id == kRf64 || id == kRr64; }
bool isRecording(uint32_t id) { return id == kRrec || id == kRr64; }

// A finished file cannot hold more frames than the bytes after the data start: streaming
// writers leave 0xFFFFFFFF or 0x7FFFF000 in the size, and truncated files claim too much.
uint64_t clampToStreamLength(uint64_t frames, InputStream& stream, uint32_t blockAlign) {
    if (!stream.canGetLength() || !stream.canGetPosition())
        return frames;
    uint64_t const length = stream.getLength();
    uint64_t const dataStart = stream.getPosition();
    uint64_t const available = length > dataStart ? (length - dataStart) / blockAlign : 0;
    return std::min(frames, available);
}

}  // namespace

WavAudioDecoderMethod::WavAudioDecoderMethod()
    : AudioDecoderMethod(base::core::String("Wav"), base::core::String("wav")) {}

WavAudioDecoderMethod& WavAudioDecoderMethod::getInstance() {
    // Never destroyed: the Java side and other threads may hold its address until exit.
    static auto* instance = new WavAudioDecoderMethod();
    return *instance;
}

bool WavAudioDecoderMethod::supportsFileName(base::core::String const& path) const {
    // Only 'A' to 'Z' fold, on both sides; every other character must be equal.
    return path.endsWithIgnoreCase(base::core::String(".wav"));
}

SmartPtr<AudioFrameReader> WavAudioDecoderMethod::open(SmartPtr<InputStream> const& stream) {
    SmartPtr<RIFFInputStream> riff(new RIFFInputStream(stream));
    uint32_t const id = riff->getRiffId();
    if (id != kRiff && id != kRf64 && id != kRrec && id != kRr64)
        throw IOException(base::core::String("Unsupported RIFF type in header"));

    WaveFormat wave;
    bool seenDs64 = false;
    Ds64 ds64;
    while (!riff->isAtEnd()) {
        base::core::String const& chunk = riff->getChunkId();
        if (chunk.compareTo("fmt ") == 0) {
            readFormatChunk(*riff, wave);
        } else if (chunk.compareTo("ds64") == 0) {
            ds64 = readDs64Chunk(*riff);
            seenDs64 = true;
        } else if (chunk.compareTo("data") == 0) {
            if (!wave.format)
                throw IOException(base::core::String("No format chunk found before data chunk"));
            if (isRiff64(id) && !seenDs64)
                throw IOException(base::core::String("No ds64 chunk found for riff 64"));
            checkShape(wave);

            // A recording's reader follows the file's length, whatever its header says.
            uint64_t frames = !isRiff64(id)      ? riff->getChunkSize() / wave.blockAlign
                              : isRecording(id) ? ds64.sampleCount
                                                : rf64FrameCount(ds64, riff->getChunkSize(), wave.blockAlign);
            if (!isRecording(id))
                frames = clampToStreamLength(frames, *stream, wave.blockAlign);
            frames = std::min<uint64_t>(frames, std::numeric_limits<int64_t>::max());

            if (isRecording(id) && stream->canGetLength() && stream->canGetPosition())
                return SmartPtr<AudioFrameReader>(new RecordingWavAudioFrameReader(
                    stream, *wave.format, wave.blockAlign, int(wave.channels), int(wave.sampleRate), int64_t(frames),
                    kFramesPerBuffer));
            return SmartPtr<AudioFrameReader>(new UncompressedAudioFrameReader(
                stream, *wave.format, wave.blockAlign, int(wave.channels), int(wave.sampleRate), int64_t(frames),
                kFramesPerBuffer));
        }
        riff->nextChunk();
    }
    throw IOException(base::core::String("No data chunk found in wav file"));
}

}  // namespace dsp
