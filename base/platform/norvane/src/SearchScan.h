#pragma once

// The scan under the term searches: finds positions where a lead byte and two check bytes match,
// and lets a verifier compare the rest.

#include <cstddef>
#include <cstdint>

namespace base::platform {

// A byte position of the term: either of two bytes matches (the same byte twice for an exact one).
struct ScanByte {
    uint8_t first;
    uint8_t second;
};

// Compares the rest of the term at a position whose lead and check bytes matched.
using ScanVerifier = bool (*)(void const* context, uint8_t const* data, size_t position);

// Another byte of the term, that far from the lead byte.
struct ScanCheck {
    std::ptrdiff_t offset;
    ScanByte byte;
};

// Positions [from, limit) of data. At each position the lead byte (at the position) is tested
// first; only where it matched does the scan look at the two check bytes, and where they match
// too it calls the verifier. Reads only the bytes at the positions and the check offsets from
// them.
struct ScanRequest {
    uint8_t const* data;
    size_t from;
    size_t limit;
    ScanByte lead;
    ScanCheck check;
    ScanCheck secondCheck;
    ScanVerifier verify;
    void const* context;
};

// Whether the verifier accepted a position: with SSE2 compares of 64 positions per step, and one
// position at a time (the same positions verified in the same order).
bool scan(ScanRequest const& request);
bool scanPlain(ScanRequest const& request);

}  // namespace base::platform
