#include "base/core/ObjectPool.h"

#include <cstdlib>
#include <mutex>

namespace base::core {

namespace {

ObjectPool* gHeads[ObjectPool::SIZE_CLASS_COUNT];

void tearDownTable() {
    for (int i = ObjectPool::SIZE_CLASS_COUNT - 1; i >= 0; --i) {
        ObjectPool* head = gHeads[i];
        // An empty class is left untouched: a detached thread may still be looking it up while
        // the process exits.
        if (!head)
            continue;
        gHeads[i] = nullptr;
        delete head;
    }
}

}  // namespace

ObjectPool::~ObjectPool() {
    void* entry;
    while (freeQueue.take(entry))
        if (static_cast<unsigned char*>(entry) < blockBegin || static_cast<unsigned char*>(entry) >= blockEnd)
            std::free(entry);
    std::free(blockBegin);
    blockBegin = blockEnd = nullptr;
    delete next;
}

int ObjectPool::sizeClassOf(std::size_t size) {
    if (size > LARGEST_CLASS_SIZE)
        return -1;
    int low = 0, high = SIZE_CLASS_COUNT - 1;  // halving the range of the twelve classes
    while (low < high) {
        int const middle = (low + high) / 2;
        if ((std::size_t(8) << middle) >= size)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

ObjectPool** ObjectPool::table() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (ObjectPool*& head : gHeads)
            head = nullptr;
        std::atexit(tearDownTable);
    });
    return gHeads;
}

}  // namespace base::core
