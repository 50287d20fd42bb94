#pragma once

// What the Purnisel benchmarks share: a clock and a sleep in seconds, pacat and RtAudio as peers.

#include <RtAudio.h>

#include <unistd.h>

#include <cmath>
#include <ctime>
#include <string>

inline double now(clockid_t clock = CLOCK_MONOTONIC) {
    timespec time{};
    clock_gettime(clock, &time);
    return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

inline void sleepSeconds(double seconds) {
    timespec time{time_t(seconds), long((seconds - std::floor(seconds)) * 1e9)};
    nanosleep(&time, nullptr);
}

// Starts pacat playing stereo float at 48000 Hz from the descriptor input, with a target of two
// blocks and a request size of one, as Purnisel's stream has.
inline pid_t startPacat(int input, unsigned blockFrames) {
    std::string const latency = "--latency=" + std::to_string(2 * blockFrames * 8);
    std::string const processTime = "--process-time=" + std::to_string(blockFrames * 8);
    pid_t const pid = fork();
    if (pid == 0) {
        dup2(input, 0);
        execlp("pacat", "pacat", "--raw", "--format=float32le", "--rate=48000", "--channels=2", latency.c_str(),
               processTime.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Opens the default PulseAudio sink for stereo float at 48000 Hz in blocks of blockFrames, for low
// latency as RtAudio's documentation advises: numberOfBuffers set. Without stream options its
// PulseAudio API keeps the server's default buffer of about 2 s, whose deep queue also hides the
// cycle jitter that a short stream shows.
inline void openRtAudio(RtAudio& audio, unsigned blockFrames, unsigned buffers, RtAudioCallback callback,
                        void* userData) {
    RtAudio::StreamParameters output;
    output.deviceId = audio.getDefaultOutputDevice();
    output.nChannels = 2;
    RtAudio::StreamOptions options;
    options.numberOfBuffers = buffers;
    audio.openStream(&output, nullptr, RTAUDIO_FLOAT32, 48000, &blockFrames, callback, userData, &options);
}
