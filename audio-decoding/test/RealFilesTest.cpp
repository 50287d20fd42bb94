/*
 * Decodes WAV files made at suite setup by external tools and checks each one against libsndfile:
 * channel and frame counts, every float sample bit for bit, and the 16-bit samples after a seek
 * back to frame 0. Float files are held to this decoder's own 16-bit rule. Per-channel reads of
 * three of the files are checked against the interleaved reference.
 */
#include "SndfileReference.h"
#include "TestPaths.h"

#include "dsp/AudioDecoderRegistry.h"
#include "dsp/WavAudioDecoderMethod.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using base::core::SmartPtr;
using dsp::AudioFrameReader;

namespace {

// The files come from sox, ffmpeg and sndfile-convert at test time (see make-test-files.sh).
class RealFiles : public testing::Test {
protected:
    // Runs the script once for the whole suite into a temporary folder and discards its output; a
    // nonzero exit fails setup.
    static void SetUpTestSuite() {
        sFolder = dsp::test::tempPath("real-files");
        std::string command = std::string("bash '") + MAKE_TEST_FILES_SCRIPT + "' '" + sFolder + "' >/dev/null 2>&1";
        ASSERT_EQ(0, std::system(command.c_str())) << command;
    }
    static void TearDownTestSuite() { std::system(("rm -rf '" + sFolder + "'").c_str()); }

    // Lists the folder's entries in sorted order and skips names that start with a dot. A folder
    // that cannot be opened gives an empty list, which the count test then catches.
    static std::vector<std::string> files() {
        std::vector<std::string> names;
        if (DIR* dir = opendir(sFolder.c_str())) {
            while (dirent* entry = readdir(dir))
                if (entry->d_name[0] != '.')
                    names.push_back(entry->d_name);
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static SmartPtr<AudioFrameReader> open(std::string const& name) {
        return dsp::WavAudioDecoderMethod::getInstance().open(base::core::String(sFolder + "/" + name), 0);
    }

    static std::string sFolder;
};

std::string RealFiles::sFolder;

// The 16-bit rule for float files, applied to libsndfile's exact values: libsndfile itself
// scales by 32767 and rounds there, which is not what this decoder specifies.
int16_t expectedFloatToInt16(double value) {
    if (!std::isfinite(value)) return 0;
    double v = std::min(32767.0, std::max(-32768.0, value * 32768.0));
    return int16_t(int32_t(v));
}

bool isFloatFile(int format) {
    int sub = format & 0xFFFF;  // SF_FORMAT_SUBMASK
    return sub == 0x0006 || sub == 0x0007;  // SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE
}

}  // namespace

TEST_F(RealFiles, TheScriptMakesEveryVariant) { EXPECT_GE(files().size(), 25u); }

TEST_F(RealFiles, FrameCountsAndEverySampleEqualLibsndfile) {
    for (std::string const& name : files()) {
        SCOPED_TRACE(name);
        dsp::test::SndfileAudio ref = dsp::test::readWithSndfile(sFolder + "/" + name);
        SmartPtr<AudioFrameReader> reader = open(name);
        ASSERT_EQ(uint32_t(ref.channels), reader->getChannelCount());
        ASSERT_EQ(ref.sampleRate, reader->getSampleRate());
        ASSERT_EQ(ref.frames, reader->getFrameCount());

        // Odd call sizes cross the reader's buffer fills at every phase.
        std::vector<float> floats(ref.floats.size() + 1, -9.0f);
        uint32_t done = 0;
        // Call sizes run 1, 4, 13, 40, 121, 364, 1093, 280 and on, each capped by the frames left;
        // a call that returns nothing before the end fails the test.
        for (uint32_t step = 1; done < ref.frames; step = step * 3 % 1500 + 1) {
            uint32_t got = reader->readInterleavedFloatFrames(floats.data() + size_t(done) * ref.channels,
                                                              std::min<uint32_t>(step, uint32_t(ref.frames - done)));
            ASSERT_GT(got, 0u) << "at frame " << done;
            done += got;
        }
        EXPECT_EQ(0u, reader->readInterleavedFloatFrames(floats.data(), 1));
        // The extra element is dropped so the compared length equals the reference's. memcmp
        // compares bit patterns, so NaN bits and negative zero must match too.
        floats.pop_back();
        if (!floats.empty()) {
            ASSERT_EQ(0, std::memcmp(ref.floats.data(), floats.data(), floats.size() * sizeof(float)))
                << "float samples differ";
        }

        reader->seekToFrame(0);
        std::vector<int16_t> shorts(ref.shorts.size());
        ASSERT_EQ(uint32_t(ref.frames), reader->readAsManyInterleaved16BitFramesAsPossible(shorts.data(),
                                                                                          uint32_t(ref.frames), 16));
        // Float files are held to expectedFloatToInt16 applied to libsndfile's doubles, because
        // libsndfile's own shorts follow another scaling. Other files must equal libsndfile's
        // shorts exactly.
        if (isFloatFile(ref.format)) {
            for (size_t i = 0; i < shorts.size(); ++i)
                ASSERT_EQ(expectedFloatToInt16(ref.doubles[i]), shorts[i]) << "sample " << i;
        } else {
            ASSERT_EQ(ref.shorts, shorts) << "16-bit samples differ";
        }
    }
}

TEST_F(RealFiles, PerChannelReadsEqualTheInterleavedOnes) {
    for (char const* name : {"sox-s24-6ch-extensible.wav", "ff-s16-stereo.wav", "snd-f64-6ch.wav"}) {
        SCOPED_TRACE(name);
        dsp::test::SndfileAudio ref = dsp::test::readWithSndfile(sFolder + "/" + name);
        SmartPtr<AudioFrameReader> reader = open(name);
        std::vector<std::vector<float>> channels(ref.channels, std::vector<float>(size_t(ref.frames) + 3));
        std::vector<float*> pointers;
        for (auto& c : channels) pointers.push_back(c.data());
        uint32_t done = 0, got;
        // Each call writes up to 700 frames per channel, starting at index 3 plus the frames done.
        // The three leading slots stay untouched, and frame f lands at channels[c][3 + f].
        while ((got = reader->readFrames(pointers.data(), 3 + done, 700)) > 0)
            done += got;
        ASSERT_EQ(ref.frames, done);
        for (int64_t f = 0; f < ref.frames; ++f)
            for (int c = 0; c < ref.channels; ++c)
                ASSERT_EQ(ref.floats[f * ref.channels + c], channels[c][3 + f]) << f << " " << c;
    }
}
