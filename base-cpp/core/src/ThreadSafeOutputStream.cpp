/*
 * Wraps another OutputStream so that each call runs entirely under one mutex, and calls from
 * different threads cannot interleave their bytes within a single call. Every write forwards to
 * the inner stream's method of the same name, either through locked or through lockedLine. Line
 * writes, and a writeChar of a line feed, also flush the inner stream when autoFlush is set. The
 * base class takes the inner stream's encoding and endian mode once at construction, while the
 * getters read them from the inner stream under the lock.
 */
#include "base/core/ThreadSafeOutputStream.h"

namespace base::core {

// The inner stream's encoding and endian mode are read before anything else, so inner must point
// to a live stream.
ThreadSafeOutputStream::ThreadSafeOutputStream(OutputStream* inner, bool autoFlush)
    : OutputStream(inner->getTextEncoding(), inner->getEndianMode()), mInner(inner), mAutoFlush(autoFlush) {}

ThreadSafeOutputStream::~ThreadSafeOutputStream() = default;

// The ScopedMutexLock also unlocks when the inner stream throws; a pending auto-flush is skipped.
template <class Write>
void ThreadSafeOutputStream::locked(Write&& write) {
    // The lock is held for the whole forwarded call, so one string or number is written as a unit.
    ScopedMutexLock lock(mMutex);
    write(mInner.get());
}

template <class Write>
void ThreadSafeOutputStream::lockedLine(Write&& write) {
    // The flush happens inside the same lock, so no other thread's output can slip in between the
    // line and its flush.
    ScopedMutexLock lock(mMutex);
    write(mInner.get());
    if (mAutoFlush)
        mInner->flush();
}

EndianMode ThreadSafeOutputStream::getEndianMode() const {
    // The getters take the lock too, so they never read the inner stream while a write is in
    // progress.
    ScopedMutexLock lock(mMutex);
    return mInner->getEndianMode();
}

TextEncoding const* ThreadSafeOutputStream::getTextEncoding() const {
    ScopedMutexLock lock(mMutex);
    return mInner->getTextEncoding();
}

// Byte, binary and number writes never flush, even with autoFlush set.
void ThreadSafeOutputStream::writeByte(uint8_t b) {
    locked([&](OutputStream* s) { s->writeByte(b); });
}
void ThreadSafeOutputStream::writeBytes(void const* data, uint64_t length) {
    locked([&](OutputStream* s) { s->writeBytes(data, length); });
}
void ThreadSafeOutputStream::writeString(String const& text, TextEncoding const* encoding) {
    locked([&](OutputStream* s) { s->writeString(text, encoding); });
}
void ThreadSafeOutputStream::writeString(String const& text) {
    locked([&](OutputStream* s) { s->writeString(text); });
}
void ThreadSafeOutputStream::writeString(StringBuilder const& text, TextEncoding const* encoding) {
    locked([&](OutputStream* s) { s->writeString(text, encoding); });
}
void ThreadSafeOutputStream::writeString(StringBuilder const& text) {
    locked([&](OutputStream* s) { s->writeString(text); });
}
void ThreadSafeOutputStream::writeString(char const* utf8Text, TextEncoding const* encoding) {
    locked([&](OutputStream* s) { s->writeString(utf8Text, encoding); });
}
void ThreadSafeOutputStream::writeString(char const* utf8Text) {
    locked([&](OutputStream* s) { s->writeString(utf8Text); });
}

// Only the line feed 0x0A triggers a flush, so writing a carriage return alone leaves the output
// buffered.
void ThreadSafeOutputStream::writeChar(Char c, TextEncoding const* encoding) {
    ScopedMutexLock lock(mMutex);
    mInner->writeChar(c, encoding);
    if (mAutoFlush && c == 0x0A)
        mInner->flush();
}
void ThreadSafeOutputStream::writeChar(Char c) {
    ScopedMutexLock lock(mMutex);
    mInner->writeChar(c);
    if (mAutoFlush && c == 0x0A)
        mInner->flush();
}

void ThreadSafeOutputStream::writeLine(String const& text, TextEncoding const* encoding) {
    lockedLine([&](OutputStream* s) { s->writeLine(text, encoding); });
}
void ThreadSafeOutputStream::writeLine(String const& text) {
    lockedLine([&](OutputStream* s) { s->writeLine(text); });
}
void ThreadSafeOutputStream::writeLine(StringBuilder const& text, TextEncoding const* encoding) {
    lockedLine([&](OutputStream* s) { s->writeLine(text, encoding); });
}
void ThreadSafeOutputStream::writeLine(StringBuilder const& text) {
    lockedLine([&](OutputStream* s) { s->writeLine(text); });
}
void ThreadSafeOutputStream::writeLine(char const* utf8Text, TextEncoding const* encoding) {
    lockedLine([&](OutputStream* s) { s->writeLine(utf8Text, encoding); });
}
void ThreadSafeOutputStream::writeLine(char const* utf8Text) {
    lockedLine([&](OutputStream* s) { s->writeLine(utf8Text); });
}
void ThreadSafeOutputStream::writeLine() {
    lockedLine([&](OutputStream* s) { s->writeLine(); });
}

// Binary strings and bools follow the byte rule and never flush.
void ThreadSafeOutputStream::writeBinaryString(String const& text) {
    locked([&](OutputStream* s) { s->writeBinaryString(text); });
}
void ThreadSafeOutputStream::writeBool(bool value) {
    locked([&](OutputStream* s) { s->writeBool(value); });
}

void ThreadSafeOutputStream::writeInt32LE(int32_t value) {
    locked([&](OutputStream* s) { s->writeInt32LE(value); });
}
void ThreadSafeOutputStream::writeInt32BE(int32_t value) {
    locked([&](OutputStream* s) { s->writeInt32BE(value); });
}
void ThreadSafeOutputStream::writeInt32(int32_t value, EndianMode order) {
    locked([&](OutputStream* s) { s->writeInt32(value, order); });
}
void ThreadSafeOutputStream::writeInt32Native(int32_t value) {
    locked([&](OutputStream* s) { s->writeInt32Native(value); });
}
void ThreadSafeOutputStream::writeInt32(int32_t value) {
    locked([&](OutputStream* s) { s->writeInt32(value); });
}
void ThreadSafeOutputStream::writeInt64Native(int64_t value) {
    locked([&](OutputStream* s) { s->writeInt64Native(value); });
}
void ThreadSafeOutputStream::writeInt64BE(int64_t value) {
    locked([&](OutputStream* s) { s->writeInt64BE(value); });
}
void ThreadSafeOutputStream::writeInt64LE(int64_t value) {
    locked([&](OutputStream* s) { s->writeInt64LE(value); });
}
void ThreadSafeOutputStream::writeInt64(int64_t value, EndianMode order) {
    locked([&](OutputStream* s) { s->writeInt64(value, order); });
}
void ThreadSafeOutputStream::writeFloat(float value) {
    locked([&](OutputStream* s) { s->writeFloat(value); });
}

// flush and close wait for the lock too, so neither can cut into another thread's call.
void ThreadSafeOutputStream::flush() {
    locked([&](OutputStream* s) { s->flush(); });
}
void ThreadSafeOutputStream::close() {
    locked([&](OutputStream* s) { s->close(); });
}

}  // namespace base::core
