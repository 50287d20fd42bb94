#include "engine/host/HostControl.h"

#include <mutex>
#include <utility>

namespace engine::host {

namespace {

// Plug-ins call the host from host threads and from their audio threads.
std::mutex& callsMutex() {
    static std::mutex* const mutex = new std::mutex;  // never destroyed: audio threads may log at exit
    return *mutex;
}

std::vector<std::string>& calls() {
    static auto* const lines = new std::vector<std::string>;
    return *lines;
}

}  // namespace

void recordCall(std::string const& line) {
    std::lock_guard<std::mutex> const lock(callsMutex());
    calls().push_back(line);
}

std::vector<std::string> takeCalls() {
    std::lock_guard<std::mutex> const lock(callsMutex());
    return std::exchange(calls(), {});
}

}  // namespace engine::host
