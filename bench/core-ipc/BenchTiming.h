#pragma once

// Timing helpers of the benchmarks in this folder: each side runs several times, alternating (and
// swapping which goes first), and the best time of each side is compared: the run least disturbed
// by other work on the machine.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace bench {

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}


template <class Ours, class Peer>
void compare(char const* what, char const* peerName, int repetitions, Ours ours, Peer peer) {
    std::vector<double> oursTimes, peerTimes;
    for (int i = 0; i < repetitions; ++i) {
        if (i % 2 == 0) {
            oursTimes.push_back(ours());
            peerTimes.push_back(peer());
        } else {
            peerTimes.push_back(peer());
            oursTimes.push_back(ours());
        }
    }
    double const o = *std::min_element(oursTimes.begin(), oursTimes.end());
    double const p = *std::min_element(peerTimes.begin(), peerTimes.end());
    std::printf("%s: ours %.4f s, %s %.4f s (best of %d), ratio ours/%s %.3f\n", what, o, peerName, p, repetitions,
                peerName, o / p);
}

}  // namespace bench
