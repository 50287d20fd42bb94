#include "GuardedBytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace base::platform::testing {

// Layout: guard page, data pages, guard page; the bytes start at the first data byte or end at
// the last one.
GuardedBytes::GuardedBytes(std::string const& bytes, Placement placement)
    : mRegion(nullptr), mRegionSize(0), mData(nullptr), mLength(static_cast<int32_t>(bytes.size())) {
    size_t const page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t const dataPages = (bytes.size() + page - 1) / page + 1;
    mRegionSize = (dataPages + 2) * page;
    mRegion = mmap(nullptr, mRegionSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mRegion == MAP_FAILED)
        throw std::runtime_error("mmap failed");
    uint8_t* const first = static_cast<uint8_t*>(mRegion) + page;
    if (mprotect(first, dataPages * page, PROT_READ | PROT_WRITE) != 0)
        throw std::runtime_error("mprotect failed");
    mData = placement == AFTER_GUARD ? first : first + dataPages * page - bytes.size();
    if (!bytes.empty())
        memcpy(mData, bytes.data(), bytes.size());
}

GuardedBytes::~GuardedBytes() { munmap(mRegion, mRegionSize); }

}  // namespace base::platform::testing
