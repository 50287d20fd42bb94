/*
 * Checks that the decoder registry hands out one shared list, also under concurrent first calls,
 * holding the WAV and then the FLAC singleton. Also checks which file-name suffixes the FLAC
 * decoder accepts.
 */
#include "dsp/AudioDecoderRegistry.h"
#include "dsp/FlacAudioDecoderMethod.h"
#include "dsp/WavAudioDecoderMethod.h"

#include <gtest/gtest.h>

#include <thread>

using dsp::AudioDecoderMethod;

TEST(AudioDecoderRegistry, ListsWavThenFlacAlwaysTheSameObjects) {
    // Two threads race on the registry's first call, and the addresses they record must equal that
    // of a later call.
    std::vector<AudioDecoderMethod*> const* fromThreads[2] = {};
    std::thread a([&] { fromThreads[0] = &dsp::getAllDecoders(); });
    std::thread b([&] { fromThreads[1] = &dsp::getAllDecoders(); });
    a.join();
    b.join();
    auto const& decoders = dsp::getAllDecoders();
    EXPECT_EQ(&decoders, fromThreads[0]);
    EXPECT_EQ(&decoders, fromThreads[1]);
    ASSERT_EQ(2u, decoders.size());
    EXPECT_EQ(&dsp::WavAudioDecoderMethod::getInstance(), decoders[0]);
    EXPECT_EQ(&dsp::FlacAudioDecoderMethod::getInstance(), decoders[1]);
    EXPECT_EQ("FLAC", decoders[1]->getName().getStdString());
    EXPECT_EQ("flac", decoders[1]->getDefaultExtension().getStdString());
}

TEST(AudioDecoderRegistry, FlacAcceptsFlacAndImpulseSuffixes) {
    auto& flac = dsp::FlacAudioDecoderMethod::getInstance();
    // Both suffixes are matched whatever the case of 'A' to 'Z', but an added trailing space or a
    // truncated suffix must fail.
    for (char const* path : {"a.flac", "a.FLAC", "room.VxImpulse", ".vximpulse"})
        EXPECT_TRUE(flac.supportsFileName(base::core::String(path))) << path;
    // U+0130 (capital I with a dot) folds to 'i' in Unicode, not under the ASCII-only rule.
    for (char const* path : {"a.fla", "a.flac ", "a.wav", "", "room.vx\xC4\xB0mpulse"})
        EXPECT_FALSE(flac.supportsFileName(base::core::String(path))) << path;
}
