#pragma once

#include <kiss_fftr.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace dsp {

// kissfft real-FFT configurations, made once per length and direction and kept for the life
// of the process. A configuration carries its own scratch buffer, so one thread at a time may
// run it: each call leases one, and concurrent calls of the same length get one each.
class KissFftrCache {
public:
    class Lease {
    public:
        Lease(KissFftrCache& cache, int length, bool inverse);
        ~Lease();
        Lease(Lease const&) = delete;
        Lease& operator=(Lease const&) = delete;

        kiss_fftr_cfg get() const { return mConfig; }

    private:
        KissFftrCache& mCache;
        int mKey;
        kiss_fftr_cfg mConfig;
    };

    static KissFftrCache& getInstance();

    // Lengths kissfft's real transform can do: even and at least 2.
    static bool isSupportedLength(int64_t length) { return length >= 2 && length % 2 == 0 && length <= INT32_MAX; }

private:
    KissFftrCache() = default;

    std::mutex mMutex;
    // Idle configurations by key (length, with the sign marking the inverse direction).
    std::map<int, std::vector<kiss_fftr_cfg>> mIdle;
};

}  // namespace dsp
