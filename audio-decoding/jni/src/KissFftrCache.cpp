#include "KissFftrCache.h"

#include <new>

namespace dsp {

KissFftrCache& KissFftrCache::getInstance() {
    // Never destroyed: JVM threads may still transform while the process exits.
    static auto* instance = new KissFftrCache();
    return *instance;
}

KissFftrCache::Lease::Lease(KissFftrCache& cache, int length, bool inverse)
    : mCache(cache), mKey(inverse ? -length : length), mConfig(nullptr) {
    {
        std::lock_guard<std::mutex> lock(cache.mMutex);
        auto& idle = cache.mIdle[mKey];
        if (!idle.empty()) {
            mConfig = idle.back();
            idle.pop_back();
            return;
        }
    }
    mConfig = kiss_fftr_alloc(length, inverse ? 1 : 0, nullptr, nullptr);
    if (!mConfig)
        throw std::bad_alloc();
}

KissFftrCache::Lease::~Lease() {
    std::lock_guard<std::mutex> lock(mCache.mMutex);
    try {
        mCache.mIdle[mKey].push_back(mConfig);
    } catch (...) {
        kiss_fftr_free(mConfig);
    }
}

}  // namespace dsp
