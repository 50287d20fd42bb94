/*
 * Constructs and destroys a stream that holds an inner input stream, with a chosen text encoding
 * and byte order; the form without an encoding uses UTF-8.
 */
#include "base/core/DelegatingInputStream.h"

namespace base::core {

DelegatingInputStream::DelegatingInputStream(InputStream* inner, TextEncoding const* encoding, EndianMode order)
    : AbstractInputStream(encoding, order), mInner(inner) {}

DelegatingInputStream::DelegatingInputStream(InputStream* inner, EndianMode order)
    : AbstractInputStream(TextEncoding::getUTF8(), order), mInner(inner) {}

DelegatingInputStream::~DelegatingInputStream() = default;

}  // namespace base::core
