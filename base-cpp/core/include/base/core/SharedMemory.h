#pragma once

#include "base/core/Object.h"
#include "base/core/String.h"

#include <cstddef>
#include <cstdint>

namespace base::core {

// A block of System V shared memory. The server creates an anonymous segment, named by its decimal
// id, and marks it for removal at once, so the system frees it when the last process detaches
// (crashed ones included); clients attach by that name while the server is still attached.
// Failures are IOExceptions and yield no object.
class SharedMemory : public Object {
public:
    // Attached, every byte zero.
    static SharedMemory* createServer(size_t size);
    // Refused when the segment holds fewer than size bytes.
    static SharedMemory* createClient(String const& name, size_t size);

    ~SharedMemory() override;

    String const& getSegmentName() const { return mSegmentName; }
    void* getAddress() const { return mAddress; }
    uint64_t getSize() const { return mSize; }
    bool isAttached() const { return mAttached; }

private:
    SharedMemory(String const& name, uint64_t size);

    String mSegmentName;
    void* mAddress;
    uint64_t mSize;
    bool mAttached;
};

}  // namespace base::core
