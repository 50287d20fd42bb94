#pragma once

#include "base/core/Object.h"

#include <cstdint>
#include <vector>

namespace base::core {

// A list handed between a plug-in and its host: a copy of a finished list that never changes.
// The layout (array pointer, then the element count) is shared by both sides.
template <class T>
class ImmutableArrayData : public Object {
public:
    explicit ImmutableArrayData(std::vector<T> const& items)
        : mItems(new T[items.size()]), mCount(static_cast<int32_t>(items.size())) {
        for (int32_t i = 0; i < mCount; ++i)
            mItems[i] = items[static_cast<std::size_t>(i)];
    }
    ~ImmutableArrayData() override { delete[] mItems; }
    ImmutableArrayData(ImmutableArrayData const&) = delete;
    ImmutableArrayData& operator=(ImmutableArrayData const&) = delete;

    int32_t getCount() const { return mCount; }
    T const* getItems() const { return mItems; }
    T get(int32_t i) const { return mItems[i]; }
    std::vector<T> toVector() const { return std::vector<T>(mItems, mItems + mCount); }

private:
    T* mItems;
    int32_t mCount;
};

}  // namespace base::core
