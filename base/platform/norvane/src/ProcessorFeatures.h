#pragma once

#include <cstdint>

namespace base::platform {

// Instruction-set extensions that code may use on this machine: the processor reports them and,
// for the AVX family, the operating system saves the AVX register state.
struct ProcessorFeatures {
    bool avx;
    bool avx2;
    bool sse41;
};

// What CPUID and XGETBV reported, as the feature decision needs it.
struct CpuidReport {
    uint32_t highestLeaf;  // EAX of leaf 0
    uint32_t leaf1Ecx;
    uint32_t leaf7Ebx;     // leaf 7, sub-leaf 0; meaningful only when highestLeaf >= 7
    uint64_t xcr0;         // XGETBV(0); meaningful only when OSXSAVE is set
};

ProcessorFeatures featuresFromCpuid(CpuidReport const& report);

// This processor's features, probed once.
ProcessorFeatures const& getProcessorFeatures();

}  // namespace base::platform
