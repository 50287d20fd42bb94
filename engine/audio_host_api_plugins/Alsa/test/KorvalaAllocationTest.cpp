// The audio thread allocates nothing per cycle once it runs. Every allocation of the process goes
// through the counting allocator below (this executable's malloc family is what alsa-lib, the
// plug-in and the C++ library call), counted per thread.

#include "AudioThreadFixture.h"

#include <cstddef>
#include <cstdint>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* memory);
}

namespace {
thread_local uint64_t tAllocations = 0;
}

extern "C" {
void* malloc(std::size_t size) {
    ++tAllocations;
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    ++tAllocations;
    return __libc_calloc(count, size);
}
void* realloc(void* memory, std::size_t size) {
    ++tAllocations;
    return __libc_realloc(memory, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    ++tAllocations;
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    ++tAllocations;
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** memory, std::size_t alignment, std::size_t size) {
    ++tAllocations;
    *memory = __libc_memalign(alignment, size);
    return *memory ? 0 : 12;
}
void free(void* memory) { __libc_free(memory); }
}

namespace engine::alsa::testing {
namespace {

// Cycles before FIRST_COUNTED settle the buffers; the ones up to LAST_COUNTED must allocate nothing.
constexpr uint64_t FIRST_COUNTED = 10;
constexpr uint64_t LAST_COUNTED = 60;
std::atomic<uint64_t> gAtFirst{0};
std::atomic<uint64_t> gAtLast{0};

void countAllocations(uint64_t cycle) {
    if (cycle == FIRST_COUNTED)
        gAtFirst.store(tAllocations);
    if (cycle == LAST_COUNTED)
        gAtLast.store(tAllocations);
}

TEST_F(AlsaAudioThread, AllocatesNothingPerCycle) {
    for (char const* access : ACCESS_MODES) {
        SCOPED_TRACE(access);
        gAtFirst.store(0);
        gAtLast.store(0);
        RampCycle cycle;
        cycle.setOnCycle(countAllocations);
        open(std::string("access [ ") + access + " ] rates [ 96000 ]", {2, 2, 64, false});
        mDevice->setEngineCycle(&cycle);
        mDevice->start();
        ASSERT_TRUE(cycle.waitForCycles(LAST_COUNTED)) << cycle.deathMessage();
        mDevice->stop();
        std::string events;
        for (std::string const& event : pcmEvents())
            events += event + "; ";
        // The buffers of the first cycles are seen, so the counter sees this thread.
        EXPECT_GT(gAtFirst.load(), 0u);
        EXPECT_EQ(gAtLast.load() - gAtFirst.load(), 0u) << "allocations in cycles " << FIRST_COUNTED << " to " << LAST_COUNTED << "; the PCMs' events: " << events;
        mDevice->close();
    }
}

}  // namespace
}  // namespace engine::alsa::testing
