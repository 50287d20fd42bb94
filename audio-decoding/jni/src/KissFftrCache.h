#pragma once

#include <kiss_fftr.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

namespace dsp {

// kissfft real-FFT configurations, made once per length and direction and kept for the most
// recently used few dozen: a program that transforms at ever new lengths must not keep every
// configuration for ever. A configuration carries its own scratch buffer, so one thread at a
// time may run it: each call leases one, and concurrent calls of the same length get one each.
// A leased configuration is never freed by the cache; it returns to it when the lease ends.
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

    static constexpr size_t kKeptLengths = 32;

    // Keeps idle configurations for at most `keptLengths` lengths and directions.
    explicit KissFftrCache(size_t keptLengths = kKeptLengths);
    ~KissFftrCache();
    KissFftrCache(KissFftrCache const&) = delete;
    KissFftrCache& operator=(KissFftrCache const&) = delete;

    static KissFftrCache& getInstance();

    // Lengths kissfft's real transform can do: even and at least 2.
    static bool isSupportedLength(int64_t length) { return length >= 2 && length % 2 == 0 && length <= INT32_MAX; }

    // Whether an idle configuration of this length and direction is kept.
    bool keeps(int length, bool inverse);
    // How many lengths and directions have idle configurations kept.
    size_t keptLengthCount();

private:
    struct Idle {
        int key;  // the length, negative for the inverse direction
        std::vector<kiss_fftr_cfg> configs;
    };

    kiss_fftr_cfg take(int key);
    void giveBack(int key, kiss_fftr_cfg config);

    size_t const mKeptLengths;
    std::mutex mMutex;
    // Most recently given back first.
    std::list<Idle> mIdle;
};

}  // namespace dsp
