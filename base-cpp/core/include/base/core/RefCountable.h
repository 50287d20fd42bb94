#pragma once

#include <atomic>
#include <cstdint>

namespace base::core {

// The light root of value-like shared objects (string buffers, exceptions, input streams). Taking
// and releasing are inline: nothing of this class is exported.
class RefCountable {
public:
    RefCountable() : mCount(0) {}
    RefCountable(RefCountable const&) : mCount(0) {}
    RefCountable& operator=(RefCountable const&) { return *this; }
    virtual ~RefCountable() = default;

    void take() const { mCount.fetch_add(1, std::memory_order_seq_cst); }
    void release() const {
        if (mCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
            delete this;
    }
    int32_t getRefCount() const { return mCount.load(); }

private:
    friend struct LayoutProbe;
    mutable std::atomic<int32_t> mCount;
};

}  // namespace base::core
