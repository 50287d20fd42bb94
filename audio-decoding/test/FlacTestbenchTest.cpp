// The FLAC decoder testbench (CC0): real files of every feature of the format, uncommon ones,
// and broken ones that must fail cleanly.

#include "FlacTestFiles.h"
#include "ThrownMessage.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <random>

using base::core::SmartPtr;
using dsp::AudioFrameReader;

namespace {

// The build names the testbench folder; FLAC_TESTBENCH_DIR in the environment names another.
std::string testbenchRoot() {
    // A set, non-empty FLAC_TESTBENCH_DIR wins; an unset or empty one falls back to the folder the
    // build defines.
    char const* folder = std::getenv("FLAC_TESTBENCH_DIR");
    return folder && *folder ? folder : FLAC_TESTBENCH_DIR;
}

std::string testbenchFolder(std::string const& group) {
    return testbenchRoot() + "/" + group;
}

bool isFolder(std::string const& path) {
    struct stat info;
    // A failed stat, as for a missing path, or an entry that is not a directory, gives false.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Names longer than five characters that end in ".flac"; a folder that cannot be opened gives an
// empty list.
std::vector<std::string> flacFiles(std::string const& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string const name = entry->d_name;
            if (name.size() > 5 && name.substr(name.size() - 5) == ".flac")
                names.push_back(name);
        }
        closedir(dir);
    }
    // readdir returns entries in no set order, so sorting keeps the files and their traces in the
    // same order on each run.
    std::sort(names.begin(), names.end());
    return names;
}

// Reads the whole file in odd-sized calls; the frames delivered, or the first error.
struct Outcome {
    std::string openError;
    std::string readError;
    int64_t frameCount = 0;
    int64_t framesRead = 0;
    std::vector<float> floats;
};

// Opens and reads one file, keeping any error text instead of letting it propagate, so a broken
// file yields an Outcome the tests can compare.
Outcome decode(std::string const& path) {
    Outcome outcome;
    SmartPtr<AudioFrameReader> reader;
    outcome.openError = dsp::test::thrownMessage([&] { reader = dsp::test::openFlac(path); });
    if (!reader)
        return outcome;
    // A successful open still returns the "(nothing thrown)" text from thrownMessage, so it is
    // cleared here.
    outcome.openError.clear();
    outcome.frameCount = reader->getFrameCount();
    std::vector<float> block(size_t(1500) * reader->getChannelCount());
    outcome.readError = dsp::test::thrownMessage([&] {
        // The read sizes run 1, 8, 57, 400, 1301, 108, and so on; `step * 7 % 1500 + 1` always
        // falls between 1 and 1500, so each read fits `block`.
        for (uint32_t step = 1;; step = step * 7 % 1500 + 1) {
            uint32_t const got = reader->readInterleavedFloatFrames(block.data(), step);
            // A read that delivers nothing ends the loop as the end of the stream; an error raised
            // instead ends up in `readError`.
            if (got == 0)
                break;
            outcome.framesRead += got;
            outcome.floats.insert(outcome.floats.end(), block.begin(), block.begin() + size_t(got) * reader->getChannelCount());
        }
    });
    if (outcome.readError == "(nothing thrown)")
        outcome.readError.clear();
    return outcome;
}

class FlacTestbench : public testing::Test {
protected:
    // CI must run these tests: there a missing testbench is a failure, elsewhere a skip.
    void SetUp() override {
        std::string const folder = testbenchRoot();
        if (isFolder(folder))
            return;
        // FAIL() returns from SetUp, so on CI the skip below is never reached.
        char const* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true")
            FAIL() << "FLAC testbench folder missing: " << folder;
        GTEST_SKIP() << "FLAC testbench folder missing: " << folder;
    }
};

TEST_F(FlacTestbench, SubsetFilesDecodeSampleExactlyAsTheFlacTool) {
    std::string const folder = testbenchFolder("subset");
    for (std::string const& name : flacFiles(folder)) {
        SCOPED_TRACE(name);
        std::string const path = folder + "/" + name;
        dsp::test::RawAudio const reference = dsp::test::decodeWithFlacTool(path);
        Outcome const outcome = decode(path);
        ASSERT_EQ("", outcome.openError);
        ASSERT_EQ("", outcome.readError);
        // `samples` holds interleaved values, so dividing by the channel count gives frames.
        int64_t const frames = int64_t(reference.samples.size() / reference.channels);
        EXPECT_EQ(frames, outcome.frameCount);
        ASSERT_EQ(reference.samples.size(), outcome.floats.size());
        // ASSERT stops at the first differing sample, so a wrong file reports one index, not
        // thousands.
        for (size_t i = 0; i < reference.samples.size(); ++i)
            ASSERT_EQ(dsp::test::expectedFloat(reference.samples[i], reference.bits), outcome.floats[i]) << "sample " << i;
    }
}

// Variable block sizes, blocks of 16 samples and of 16384, and a stream without a length: random
// seeks land on the same samples as a straight decode.
TEST_F(FlacTestbench, SubsetFilesSeekToTheSamplesOfAStraightDecode) {
    std::string const folder = testbenchFolder("subset");
    // A fixed seed gives the same targets and counts on each run, so a failure repeats.
    std::mt19937 random(5);
    for (std::string const& name : flacFiles(folder)) {
        SCOPED_TRACE(name);
        std::string const path = folder + "/" + name;
        Outcome const straight = decode(path);
        ASSERT_EQ("", straight.openError);
        SmartPtr<AudioFrameReader> reader = dsp::test::openFlac(path);
        uint32_t const channels = reader->getChannelCount();
        std::vector<float> got(size_t(3000) * channels);
        for (int i = 0; i < 40; ++i) {
            // The bound is inclusive: a target equal to the frame count must read 0 frames.
            int64_t const target = std::uniform_int_distribution<int64_t>(0, straight.frameCount)(random);
            uint32_t const count = std::uniform_int_distribution<uint32_t>(1, 3000)(random);
            reader->seekToFrame(uint64_t(target));
            uint32_t const n = reader->readAsManyInterleavedFloatFramesAsPossible(got.data(), count);
            // With 1000 frames, a target of 900 and a count of 3000, only 100 frames remain and
            // 100 are expected.
            ASSERT_EQ(std::min<int64_t>(count, straight.frameCount - target), n) << "to " << target;
            ASSERT_TRUE(std::equal(got.begin(), got.begin() + size_t(n) * channels,
                                   straight.floats.begin() + size_t(target) * channels))
                << "to " << target;
        }
    }
}

struct ExpectedOutcome {
    char const* file;
    char const* openError;  // "" when the file opens
    char const* readError;  // "" when every frame reads
    // `frameCount` is what the reader reports at open and `framesRead` what reads delivered; they
    // can differ, e.g. 97391 counted but 0 read for the wrong channel count.
    int64_t frameCount;
    int64_t framesRead;
};

// A non-empty `readError` in the tables is expected behind this prefix.
std::string const kReadError = "Error reading frames from flac file: ";

// Files without a length in STREAMINFO count their readable frames at open; the read that goes
// past them raises why the count stopped. Counts from STREAMINFO bound every read, also where
// they are wrong.
ExpectedOutcome const kUncommon[] = {
    {"01 - changing samplerate.flac", "", "Sample rate changed during reading", 163840, 163840},
    {"02 - increasing number of channels.flac", "", "Channel count changed during reading", 147456, 147456},
    {"03 - decreasing number of channels.flac", "", "Channel count changed during reading", 180224, 180224},
    {"04 - changing bitdepth.flac", "", "", 495232, 495232},
    {"05 - 32bps audio.flac", "", "", 515577, 515577},
    {"07 - 15 bit per sample.flac", "", "", 518462, 518462},
    {"08 - blocksize 65535.flac", "", "", 465905, 465905},
    {"09 - Rice partition order 15.flac", "", "", 105083, 105083},
    {"10 - file starting at frame header.flac", "No metadata found in FLAC file", "", 0, 0},
    {"11 - file starting with unparsable data.flac", "FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC", "", 0, 0},
};

ExpectedOutcome const kFaulty[] = {
    {"01 - wrong max blocksize.flac", "", "", 101999, 101999},
    {"02 - wrong maximum framesize.flac", "", "", 195891, 195891},
    {"03 - wrong bit depth.flac", "", "", 89903, 89903},
    {"04 - wrong number of channels.flac", "", "Channel count changed during reading", 97391, 0},
    {"05 - wrong total number of samples.flac", "", "", 39842, 39842},
    {"06 - missing streaminfo metadata block.flac", "No metadata found in FLAC file", "", 0, 0},
    {"07 - other metadata blocks preceding streaminfo metadata block.flac", "", "", 106031, 106031},
    {"08 - blocksize 65536.flac", "", "", 202347, 202347},
    {"09 - blocksize 1.flac", "", "", 41519, 41519},
    {"10 - invalid vorbis comment metadata block.flac", "", "", 119279, 119279},
    {"11 - incorrect metadata block length.flac",
     "Error reading metadata from FLAC file: FLAC__STREAM_DECODER_END_OF_STREAM", "", 0, 0},
};

void expectOutcomes(char const* group, ExpectedOutcome const* begin, ExpectedOutcome const* end) {
    // Checks only that the table has as many entries as the folder has FLAC files; an entry whose
    // file is absent shows up as an open error below.
    EXPECT_EQ(size_t(end - begin), flacFiles(testbenchFolder(group)).size()) << "a file of the group has no entry";
    for (ExpectedOutcome const* c = begin; c != end; ++c) {
        SCOPED_TRACE(std::string(group) + "/" + c->file);
        std::string const path = testbenchFolder(group) + "/" + c->file;
        Outcome const outcome = decode(path);
        EXPECT_EQ(c->openError, outcome.openError);
        // An empty expected read error means the read must end without raising; otherwise the
        // prefix is put in front of the table's text.
        EXPECT_EQ(*c->readError ? kReadError + c->readError : "", outcome.readError);
        EXPECT_EQ(c->frameCount, outcome.frameCount);
        EXPECT_EQ(c->framesRead, outcome.framesRead);
    }
}

TEST_F(FlacTestbench, UncommonFilesDecodeOrFailCleanly) {
    expectOutcomes("uncommon", std::begin(kUncommon), std::end(kUncommon));
}

TEST_F(FlacTestbench, FaultyFilesDecodeOrFailCleanly) {
    expectOutcomes("faulty", std::begin(kFaulty), std::end(kFaulty));
}

}  // namespace
