/*
 * Keeps idle kissfft real-FFT configurations in a list of per-key stacks ordered by recency, all
 * behind one mutex. A Lease takes the newest idle configuration for its key or allocates a new
 * one, and its destructor gives it back. Giving back moves that key's entry to the front and drops
 * the least recent entry once there are more than mKeptLengths. Dropped configurations are freed
 * after the lock is released, and a leased one stays with its lease until given back.
 */
#include "KissFftrCache.h"

#include <algorithm>
#include <new>

namespace dsp {

namespace {

// Supported lengths are at least 2, so keys are never 0 and the two directions never collide: 512
// inverse is -512.
int keyOf(int length, bool inverse) { return inverse ? -length : length; }

void freeAll(std::vector<kiss_fftr_cfg> const& configs) {
    for (kiss_fftr_cfg config : configs)
        kiss_fftr_free(config);
}

}  // namespace

KissFftrCache::KissFftrCache(size_t keptLengths) : mKeptLengths(keptLengths) {}

KissFftrCache::~KissFftrCache() {
    for (Idle const& idle : mIdle)
        freeAll(idle.configs);
}

KissFftrCache& KissFftrCache::getInstance() {
    // Never destroyed: JVM threads may still transform while the process exits.
    static auto* instance = new KissFftrCache();
    return *instance;
}

kiss_fftr_cfg KissFftrCache::take(int key) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto idle = std::find_if(mIdle.begin(), mIdle.end(), [key](Idle const& i) { return i.key == key; });
    if (idle == mIdle.end())
        return nullptr;
    kiss_fftr_cfg const config = idle->configs.back();
    idle->configs.pop_back();
    // Emptied entries are erased, so every entry in the list has at least one idle configuration.
    if (idle->configs.empty())
        mIdle.erase(idle);
    return config;
}

void KissFftrCache::giveBack(int key, kiss_fftr_cfg config) {
    std::vector<kiss_fftr_cfg> dropped;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto idle = std::find_if(mIdle.begin(), mIdle.end(), [key](Idle const& i) { return i.key == key; });
        try {
            // splice moves the existing entry to the front without allocating.
            if (idle == mIdle.end())
                mIdle.push_front(Idle{key, {}});
            else
                mIdle.splice(mIdle.begin(), mIdle, idle);
            mIdle.front().configs.push_back(config);
        } catch (...) {
            kiss_fftr_free(config);  // no memory to keep it: it is made again when needed
            return;
        }
        // Each call adds at most one entry, so dropping the last one is enough to restore the
        // limit.
        if (mIdle.size() > mKeptLengths) {
            dropped.swap(mIdle.back().configs);
            mIdle.pop_back();
        }
    }
    freeAll(dropped);
}

bool KissFftrCache::keeps(int length, bool inverse) {
    int const key = keyOf(length, inverse);
    std::lock_guard<std::mutex> lock(mMutex);
    return std::any_of(mIdle.begin(), mIdle.end(), [key](Idle const& i) { return i.key == key; });
}

size_t KissFftrCache::keptLengthCount() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mIdle.size();
}

KissFftrCache::Lease::Lease(KissFftrCache& cache, int length, bool inverse)
    : mCache(cache), mKey(keyOf(length, inverse)), mConfig(cache.take(mKey)) {
    if (!mConfig)
        mConfig = kiss_fftr_alloc(length, inverse ? 1 : 0, nullptr, nullptr);
    if (!mConfig)
        throw std::bad_alloc();
}

KissFftrCache::Lease::~Lease() { mCache.giveBack(mKey, mConfig); }

}  // namespace dsp
