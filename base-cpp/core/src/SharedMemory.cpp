/*
 * Wraps System V shared memory segments that one process creates and others attach to by the
 * segment's number. createServer makes a private segment, attaches it, marks it for removal at
 * once and keeps its decimal id as the name. createClient parses that name, checks that the
 * segment is large enough and attaches. The destructor only detaches.
 */
#include "base/core/SharedMemory.h"

#include "base/core/IOException.h"
#include "base/core/NumberFormatException.h"
#include "base/core/StringBuilder.h"
#include "base/core/SystemError.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <memory>

namespace base::core {

namespace {

// shmat reports failure with (void*)-1, not with a null pointer.
void* const ATTACH_FAILED = reinterpret_cast<void*>(-1);

}  // namespace

SharedMemory::SharedMemory(String const& name, uint64_t size)
    : mSegmentName(name), mAddress(nullptr), mSize(size), mAttached(false) {}

// Only this process's mapping goes; the segment itself was already marked for removal by its
// creator.
SharedMemory::~SharedMemory() {
    if (mAddress) {
        shmdt(mAddress);
        mAddress = nullptr;
        mSize = 0;
    }
    mAttached = false;
    mSegmentName = String();
}

SharedMemory* SharedMemory::createServer(size_t size) {
    // A unique_ptr owns the object until the end, so each throw below deletes it; release hands it
    // to the caller.
    std::unique_ptr<SharedMemory> memory(new SharedMemory(String(), size));
    int const id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        throw IOException(StringBuilder() + "Could not create anonymous server side shared memory with size: " + size
                          + ": " + getSystemError());
    // The decimal id is the name a client passes to createClient: 32769 becomes "32769".
    memory->mSegmentName = String::fromInt(id, 10);
    void* const address = shmat(id, nullptr, 0);
    // The attach error is read before shmctl can overwrite errno, and the segment is marked for
    // removal whether or not the attach worked.
    String const attachError = address == ATTACH_FAILED ? getSystemError() : String();
    // Marked for removal at once: the system frees it when the last process detaches.
    shmctl(id, IPC_RMID, nullptr);
    if (address == ATTACH_FAILED)
        throw IOException(StringBuilder() + "Could not attach to anonymous server side shader memory with size: "
                          + size + ": " + attachError);
    memory->mAddress = address;
    memory->mAttached = true;
    // A new segment is zero already; writing it would make every page resident at once.
    return memory.release();
}

SharedMemory* SharedMemory::createClient(String const& name, size_t size) {
    std::unique_ptr<SharedMemory> memory(new SharedMemory(name, size));
    int id = 0;
    try {
        id = name.asInt32(10);
    } catch (NumberFormatException const& e) {
        throw IOException(StringBuilder() + "System V shared memory id is not a valid integer " + name + ": "
                          + e.getMessage());
    }
    shmid_ds status;
    if (shmctl(id, IPC_STAT, &status) != 0)
        throw IOException(StringBuilder() + "Error attaching to shared memory with name " + name);
    // A client may map less than the segment holds but never more: 4096 of 8192 bytes attaches,
    // 8193 throws.
    if (size > status.shm_segsz)
        throw IOException(StringBuilder() + "Error attaching to shared memory with name " + name + ": it holds "
                          + static_cast<unsigned long>(status.shm_segsz) + " bytes, " + size + " requested");
    void* const address = shmat(id, nullptr, 0);
    if (address == ATTACH_FAILED)
        throw IOException(StringBuilder() + "Error attaching to shared memory with name " + name);
    memory->mAddress = address;
    memory->mAttached = true;
    return memory.release();
}

}  // namespace base::core
