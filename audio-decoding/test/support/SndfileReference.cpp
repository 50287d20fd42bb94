/*
 * Produces libsndfile's view of a file for comparison in tests. readWithSndfile opens the file
 * once for its header, then readAll reopens it separately for float, short and double reads. Each
 * read therefore starts at the first frame and must deliver all the frames the header reported.
 */
#include "SndfileReference.h"

#include <sndfile.h>

#include <stdexcept>

namespace dsp::test {
namespace {

template <typename T, typename Read>
std::vector<T> readAll(std::string const& path, SndfileAudio const& info, Read read) {
    SF_INFO sfInfo{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sfInfo);
    if (!file)
        throw std::runtime_error("libsndfile cannot open " + path + ": " + sf_strerror(nullptr));
    // Sized for interleaved samples: frames times channels.
    std::vector<T> out(size_t(info.frames) * info.channels);
    sf_count_t got = read(file, out.data(), info.frames);
    sf_close(file);
    // The file is closed before the check, so a short read throws without leaking the handle.
    if (got != info.frames)
        throw std::runtime_error("libsndfile read fewer frames than it reported in " + path);
    return out;
}

}  // namespace

SndfileAudio readWithSndfile(std::string const& path) {
    SF_INFO sfInfo{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sfInfo);
    if (!file)
        throw std::runtime_error("libsndfile cannot open " + path + ": " + sf_strerror(nullptr));
    // Only the header is needed here; each sample read reopens the file so that it starts from the
    // first frame.
    sf_close(file);
    SndfileAudio audio;
    audio.channels = sfInfo.channels;
    audio.sampleRate = sfInfo.samplerate;
    audio.frames = sfInfo.frames;
    audio.format = sfInfo.format;
    audio.floats = readAll<float>(path, audio, sf_readf_float);
    audio.shorts = readAll<int16_t>(path, audio, sf_readf_short);
    audio.doubles = readAll<double>(path, audio, sf_readf_double);
    return audio;
}

}  // namespace dsp::test
