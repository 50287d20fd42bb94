#pragma once

#include "base/core/Mutex.h"
#include "base/core/OutputStream.h"
#include "base/core/SmartPtr.h"

namespace base::core {

// Serialises all writers of a shared stream: each operation below runs on the inner stream under
// one lock, so a line, binary string or number written in one call is never interleaved with
// another thread's output. With autoFlush the inner stream is flushed after every line (and every
// line feed written as a Char) before the lock is released.
class ThreadSafeOutputStream : public OutputStream {
public:
    // Takes a reference to inner and copies its encoding and byte order.
    ThreadSafeOutputStream(OutputStream* inner, bool autoFlush);
    ~ThreadSafeOutputStream() override;

    // The Int16 group, writeInt64(value), the Float group except writeFloat(value) and the Double
    // group are not overridden: they reach the inner stream through the locked operations.
    using OutputStream::writeDouble;
    using OutputStream::writeFloat;
    using OutputStream::writeInt16;
    using OutputStream::writeInt64;

    EndianMode getEndianMode() const override;
    void writeByte(uint8_t b) override;
    void writeBytes(void const* data, uint64_t length) override;
    TextEncoding const* getTextEncoding() const override;
    void writeString(String const& text, TextEncoding const* encoding) override;
    void writeString(String const& text) override;
    void writeString(StringBuilder const& text, TextEncoding const* encoding) override;
    void writeString(StringBuilder const& text) override;
    void writeString(char const* utf8Text, TextEncoding const* encoding) override;
    void writeString(char const* utf8Text) override;
    void writeChar(Char c, TextEncoding const* encoding) override;
    void writeChar(Char c) override;
    void writeLine(String const& text, TextEncoding const* encoding) override;
    void writeLine(String const& text) override;
    void writeLine(StringBuilder const& text, TextEncoding const* encoding) override;
    void writeLine(StringBuilder const& text) override;
    void writeLine(char const* utf8Text, TextEncoding const* encoding) override;
    void writeLine(char const* utf8Text) override;
    void writeLine() override;
    void writeBinaryString(String const& text) override;
    void writeBool(bool value) override;
    void writeInt32LE(int32_t value) override;
    void writeInt32BE(int32_t value) override;
    void writeInt32(int32_t value, EndianMode order) override;
    void writeInt32Native(int32_t value) override;
    void writeInt32(int32_t value) override;
    void writeInt64Native(int64_t value) override;
    void writeInt64BE(int64_t value) override;
    void writeInt64LE(int64_t value) override;
    void writeInt64(int64_t value, EndianMode order) override;
    void writeFloat(float value) override;
    void flush() override;
    void close() override;

private:
    template <class Write>
    void locked(Write&& write);
    template <class Write>
    void lockedLine(Write&& write);

    SmartPtr<OutputStream> mInner;
    bool mAutoFlush;
    mutable RecursiveMutex mMutex;
};

}  // namespace base::core
