/*
 * Decides which instruction-set extensions code may use. probe reads CPUID leaf 0, leaves 1 and 7,
 * and XCR0 only when OSXSAVE is set. featuresFromCpuid turns that report into flags, and
 * getProcessorFeatures runs both once and keeps the result. AVX needs the processor bit and the
 * operating system saving the XMM and YMM state. AVX2 also needs AVX.
 */
#include "ProcessorFeatures.h"

#include <cpuid.h>

namespace base::platform {

namespace {

constexpr uint32_t LEAF1_ECX_SSE41 = 1u << 19;
constexpr uint32_t LEAF1_ECX_OSXSAVE = 1u << 27;
constexpr uint32_t LEAF1_ECX_AVX = 1u << 28;
constexpr uint32_t LEAF7_EBX_AVX2 = 1u << 5;
// The XMM and YMM register halves, both saved by the operating system on a context switch.
constexpr uint64_t XCR0_SSE_AND_AVX_STATE = 0x6;

uint64_t readXcr0() {
    uint32_t low, high;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (uint64_t(high) << 32) | low;
}

CpuidReport probe() {
    CpuidReport report{};
    // Each leaf is read only when the highest leaf reaches it. Fields of an unread leaf keep their
    // zero from value-initialisation, so their feature bits test false.
    report.highestLeaf = __get_cpuid_max(0, nullptr);
    uint32_t eax, ebx, ecx, edx;
    if (report.highestLeaf >= 1) {
        __cpuid(1, eax, ebx, ecx, edx);
        report.leaf1Ecx = ecx;
    }
    if (report.highestLeaf >= 7) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        report.leaf7Ebx = ebx;
    }
    if (report.leaf1Ecx & LEAF1_ECX_OSXSAVE)
        report.xcr0 = readXcr0();  // XGETBV faults unless the operating system enabled it
    return report;
}

}  // namespace

ProcessorFeatures featuresFromCpuid(CpuidReport const& report) {
    bool const osSavesAvxState = report.highestLeaf >= 1 && (report.leaf1Ecx & LEAF1_ECX_OSXSAVE)
                                 && (report.xcr0 & XCR0_SSE_AND_AVX_STATE) == XCR0_SSE_AND_AVX_STATE;
    ProcessorFeatures features{};
    features.avx = osSavesAvxState && (report.leaf1Ecx & LEAF1_ECX_AVX);
    // AVX2 is tied to features.avx, so a processor that reports AVX2 while the operating system
    // does not save YMM state still gets false.
    features.avx2 = features.avx && report.highestLeaf >= 7 && (report.leaf7Ebx & LEAF7_EBX_AVX2);
    features.sse41 = report.highestLeaf >= 1 && (report.leaf1Ecx & LEAF1_ECX_SSE41);
    return features;
}

ProcessorFeatures const& getProcessorFeatures() {
    // Initialised on the first call only; C++ makes this static's initialisation thread-safe.
    static ProcessorFeatures const features = featuresFromCpuid(probe());
    return features;
}

}  // namespace base::platform
