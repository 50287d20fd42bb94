#pragma once

#include "base/core/InputStream.h"
#include "base/core/OutputStream.h"

#include <cstdint>

namespace base::core::unicode {

// The byte source and sink of the shared codec templates over the stream interfaces.
struct StreamSource {
    InputStream* in;
    uint8_t readByte() { return in->readByte(); }
    uint16_t readUnit16(EndianMode order) { return uint16_t(in->readInt16(order)); }
};

struct StreamSink {
    OutputStream* out;
    void putByte(uint8_t b) { out->writeByte(b); }
    void putUnit16(uint16_t unit, EndianMode order) { out->writeInt16(int16_t(unit), order); }
};

}  // namespace base::core::unicode
