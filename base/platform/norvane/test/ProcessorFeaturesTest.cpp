/*
 * Checks featuresFromCpuid against hand-made CPUID reports, and getProcessorFeatures against the
 * flags the kernel lists in /proc/cpuinfo. The table encodes the rules. AVX needs the AVX bit,
 * OSXSAVE and both state bits of the saved-state mask. AVX2 also needs a highest leaf of at least
 * 7. SSE4.1 needs only its bit. A highest leaf of 0 gives nothing.
 */
#include "ProcessorFeatures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace base::platform {
namespace {

// The bit positions of SSE4.1, OSXSAVE and AVX in the leaf-1 ECX register, and below, AVX2 in the
// leaf-7 EBX register.
constexpr uint32_t SSE41 = 1u << 19, OSXSAVE = 1u << 27, AVX = 1u << 28;
constexpr uint32_t AVX2 = 1u << 5;
// Bits 1 and 2 of the saved-state mask; the cases with 0x3 and 0x4 each drop one of them.
constexpr uint64_t AVX_STATE = 0x6;

struct FeatureCase {
    char const* name;
    // As the case names show, the report holds the highest leaf, the leaf-1 bits, the leaf-7 bits
    // and the mask of states the system saves.
    CpuidReport report;
    bool avx, avx2, sse41;
};

FeatureCase const FEATURE_CASES[] = {
    {"everything", {13, SSE41 | OSXSAVE | AVX, AVX2, AVX_STATE}, true, true, true},
    {"highest leaf below 7", {6, SSE41 | OSXSAVE | AVX, AVX2, AVX_STATE}, true, false, true},
    {"system without XSAVE", {13, SSE41 | AVX, AVX2, AVX_STATE}, false, false, true},
    {"system saves no YMM state", {13, SSE41 | OSXSAVE | AVX, AVX2, 0x3}, false, false, true},
    {"system saves no XMM state", {13, SSE41 | OSXSAVE | AVX, AVX2, 0x4}, false, false, true},
    {"no AVX", {13, SSE41 | OSXSAVE, AVX2, AVX_STATE}, false, false, true},
    {"AVX without AVX2", {13, SSE41 | OSXSAVE | AVX, 0, AVX_STATE}, true, false, true},
    {"no SSE4.1", {13, OSXSAVE | AVX, AVX2, AVX_STATE}, true, true, false},
    {"no leaf 1", {0, SSE41 | OSXSAVE | AVX, AVX2, AVX_STATE}, false, false, false},
};

TEST(ProcessorFeatures, UsesAvxOnlyWhereTheProcessorAndTheSystemSupportIt) {
    for (FeatureCase const& c : FEATURE_CASES) {
        SCOPED_TRACE(c.name);
        ProcessorFeatures const features = featuresFromCpuid(c.report);
        EXPECT_EQ(features.avx, c.avx);
        EXPECT_EQ(features.avx2, c.avx2);
        EXPECT_EQ(features.sse41, c.sse41);
    }
}

// The kernel lists a feature only when the processor has it and the kernel saves its state.
std::set<std::string> cpuinfoFlags() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        // rfind from position 0 is a prefix test; only the first "flags" line, that of the first
        // processor listed, is used.
        if (line.rfind("flags", 0) == 0) {
            std::istringstream words(line.substr(line.find(':') + 1));
            return std::set<std::string>(std::istream_iterator<std::string>(words), {});
        }
    }
    return {};
}

TEST(ProcessorFeatures, AgreesWithTheKernel) {
    std::set<std::string> const flags = cpuinfoFlags();
    // An empty set means no flags line was read, which would turn every comparison below into a
    // check for no features.
    ASSERT_FALSE(flags.empty());
    ProcessorFeatures const& features = getProcessorFeatures();
    EXPECT_EQ(features.avx, flags.count("avx") == 1);
    EXPECT_EQ(features.avx2, flags.count("avx2") == 1);
    EXPECT_EQ(features.sse41, flags.count("sse4_1") == 1);
}

}  // namespace
}  // namespace base::platform
