#pragma once

#include "TempDirectory.h"

#include <chrono>
#include <string>
#include <vector>

namespace engine::alsa::testing {

// The sound system a test gives alsa-lib while it lives: a catalogue of fake cards for the
// control interface (libfake_alsa_cards.so must be loaded before alsa-lib) and a configuration
// of its own in which every hw:CARD,DEVICE is the fake PCM (libasound_module_pcm_fakepcm.so).
// Sets ALSA_CONFIG_PATH, FAKE_ALSA_CARDS and FAKE_ALSA_CONTROL_LOG, and unsets them at the end.
class FakeAlsaSystem {
public:
    // One card 0 "Fake Card" with PCM 0 "Fake PCM" for both directions, and a PCM with defaults.
    FakeAlsaSystem();
    ~FakeAlsaSystem();
    FakeAlsaSystem(FakeAlsaSystem const&) = delete;
    FakeAlsaSystem& operator=(FakeAlsaSystem const&) = delete;

    // The catalogue in the fake control library's line format.
    void setCards(std::string const& catalogue);
    // The fake PCM's settings (its configuration keys) for every hw device.
    void setPcm(std::string const& settings);
    // Every hw device is this definition of alsa-lib's own PCMs in place of the fake PCM, for
    // example "type pulse" or "type plug slave.pcm { type pulse }"; the defaults are loaded too.
    void setHardwareChain(std::string const& definition);
    // Korvala gets only this access from the hardware (a snd_pcm_access_t; -1: every access).
    void offerOnlyAccess(int access);

    // What happened since the last call: control calls, and the PCM's events.
    std::vector<std::string> takeControlCalls();
    std::vector<std::string> takePcmEvents();
    // Waits until the PCM's events hold this one, without taking them; false at the deadline.
    bool waitForPcmEvent(std::string const& event, std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // The file the fake PCM's held callbacks wait on (see PcmHold).
    std::string holdPath() const { return file("hold"); }

    std::string file(std::string const& name) const { return mFolder.file(name); }

    // The id and hardware path of the default catalogue's one device.
    static char const* const DEFAULT_DEVICE_ID;

private:
    base::core::testing::TempDirectory mFolder;
    int mConfigurations = 0;
};

}  // namespace engine::alsa::testing
