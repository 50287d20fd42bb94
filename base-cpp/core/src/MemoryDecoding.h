#pragma once

#include "base/core/Char.h"

#include <cstdint>

namespace base::core {

class StringBuilder;
class TextEncoding;

// Decodes bytes in memory straight into out for the encodings that have a fast path (UTF-8 and
// UTF-16), with exactly the results of decoding through a memory input stream. Stops at the
// first decoded Char 0. Returns false, writing nothing, for the other encodings. produced is
// kept up to date, so that it is right also when a decoding error propagates.
bool decodeFromMemory(void const* bytes, uint64_t byteCount, TextEncoding const* encoding, Char* out,
                      uint64_t& produced);

// The general path: one decoding step at a time through a memory input stream, appending to the
// builder, up to the first decoded Char 0.
void decodeThroughStream(void const* bytes, uint64_t byteCount, TextEncoding const* encoding, StringBuilder& builder);

}  // namespace base::core
