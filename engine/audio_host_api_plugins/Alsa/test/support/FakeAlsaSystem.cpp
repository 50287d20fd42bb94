/*
 * Points alsa-lib, the fake control library and the fake PCM module at files in a temporary
 * folder, through environment variables. Each PCM or chain change writes a new numbered .conf file
 * and sets ALSA_CONFIG_PATH to it, while the catalogue, control log and events file keep fixed
 * names in the folder. Tests read what happened from those logs, either taking them (read, then
 * truncated) or polling them without taking.
 */
#include "FakeAlsaSystem.h"

#include "WaitFor.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace engine::alsa::testing {

namespace {

std::vector<std::string> readLines(std::string const& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> takeLines(std::string const& path) {
    std::vector<std::string> const lines = readLines(path);
    // Emptied after reading, so the next take sees only lines written later.
    std::ofstream(path, std::ios::trunc).close();
    return lines;
}

void writeText(std::string const& path, std::string const& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    // A failed open or write leaves the stream failed, reported here as an exception.
    if (!out)
        throw std::runtime_error("could not write " + path);
}

}  // namespace

char const* const FakeAlsaSystem::DEFAULT_DEVICE_ID = "Fake Card;Fake PCM;FAKE;FakeDriver;0;0";

FakeAlsaSystem::FakeAlsaSystem() {
    ::setenv("FAKE_ALSA_CONTROL_LOG", file("control.log").c_str(), 1);
    // One card 0 with PCM 0 for both streams and empty failure fields.
    setCards("card|0|Fake Card|FakeDriver|FAKE|\npcm|0|Fake PCM|both|\n");
    // Empty settings: the fake PCM uses its own defaults.
    setPcm("");
}

FakeAlsaSystem::~FakeAlsaSystem() {
    ::unsetenv("ALSA_CONFIG_PATH");
    ::unsetenv("FAKE_ALSA_CARDS");
    ::unsetenv("FAKE_ALSA_CONTROL_LOG");
    ::unsetenv("FAKE_ALSA_ONLY_ACCESS");
}

void FakeAlsaSystem::setCards(std::string const& catalogue) {
    writeText(file("cards"), catalogue);
    ::setenv("FAKE_ALSA_CARDS", file("cards").c_str(), 1);
}

// Each configuration gets a file of its own: alsa-lib reads its configuration again when the
// list of files changes.
void FakeAlsaSystem::setPcm(std::string const& settings) {
    std::ostringstream text;
    // pcm_type loads the module from its path; hw takes CARD, DEV and SUBDEV like alsa-lib's own
    // hw, so hw:0,0 opens fakepcm, which logs to the folder's events file.
    text << "pcm_type.fakepcm { lib \"" << FAKE_PCM_MODULE << "\" }\n"
         << "pcm.hw {\n"
         << "  @args [ CARD DEV SUBDEV ]\n"
         << "  @args.CARD { type string }\n"
         << "  @args.DEV { type integer default 0 }\n"
         << "  @args.SUBDEV { type integer default -1 }\n"
         << "  type fakepcm\n"
         << "  card $CARD\n"
         << "  device $DEV\n"
         << "  events \"" << file("events") << "\"\n"
         << settings << "\n"
         << "}\n";
    // A fresh name on each call (alsa-1.conf, alsa-2.conf, ...), since alsa-lib only reads its
    // configuration again when the list of files changes.
    std::string const path = file("alsa-" + std::to_string(++mConfigurations) + ".conf");
    writeText(path, text.str());
    ::setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
}

void FakeAlsaSystem::setHardwareChain(std::string const& definition) {
    std::ostringstream text;
    // "!" makes this definition replace the hw of the defaults loaded before it.
    text << "pcm.!hw {\n"
         << "  @args [ CARD DEV SUBDEV ]\n"
         << "  @args.CARD { type string }\n"
         << "  @args.DEV { type integer default 0 }\n"
         << "  @args.SUBDEV { type integer default -1 }\n"
         << "  " << definition << "\n"
         << "}\n";
    std::string const path = file("alsa-" + std::to_string(++mConfigurations) + ".conf");
    writeText(path, text.str());
    // The system defaults come first, so the types the definition names are known, and this file's
    // pcm.!hw then overrides hw.
    std::string const both = "/usr/share/alsa/alsa.conf:" + path;
    ::setenv("ALSA_CONFIG_PATH", both.c_str(), 1);
}

void FakeAlsaSystem::offerOnlyAccess(int access) {
    // Negative lifts the restriction.
    if (access < 0)
        ::unsetenv("FAKE_ALSA_ONLY_ACCESS");
    else
        ::setenv("FAKE_ALSA_ONLY_ACCESS", std::to_string(access).c_str(), 1);
}

std::vector<std::string> FakeAlsaSystem::takeControlCalls() { return takeLines(file("control.log")); }

std::vector<std::string> FakeAlsaSystem::takePcmEvents() { return takeLines(file("events")); }

bool FakeAlsaSystem::waitForPcmEvent(std::string const& event, std::chrono::milliseconds deadline) {
    return base::core::testing::waitFor(
        [&] {
            // Reads the whole file on each poll and leaves it, so a later takePcmEvents still
            // returns this event.
            std::vector<std::string> const events = readLines(file("events"));
            return std::find(events.begin(), events.end(), event) != events.end();
        },
        deadline);
}

}  // namespace engine::alsa::testing
