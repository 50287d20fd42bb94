// The plug-in class driven directly, for what a host cannot ask of it: the host API carries
// block sizes as 32-bit values.
#include "KadriloOld.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

// Blocks that cannot be had throw std::bad_alloc; the plug-in is then not initialised, rather
// than left with blocks of two sizes.
TEST(KadriloOld, InitialiseThatCannotAllocateLeavesThePluginUninitialised) {
    KadriloOld plugin(44100.0f);
    ASSERT_TRUE(plugin.initialise(1, 4096, 4096));
    size_t const huge = size_t(1) << 62;
    EXPECT_THROW(plugin.initialise(1, huge, huge), std::bad_alloc);
    std::vector<float> block(4096, 0.5f);
    float const* buffers[] = {block.data()};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(plugin.process(buffers, Vamp::RealTime::zeroTime).empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: KadriloOld::process: KadriloOld has not been initialised\n");
}

}  // namespace
