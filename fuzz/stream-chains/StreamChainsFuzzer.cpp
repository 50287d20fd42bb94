// Builds a chain of buffered streams (of any buffer size, 0 included) and offset views over
// bytes in memory, runs a script of reads, skips and seeks through it, and checks every result
// against a model that knows only the bytes, the summed offset and a position.
//
// Input: the layer count (low 2 bits of byte 0), 3 bytes per layer (kind, 16-bit parameter:
// the buffer size or the view's offset), the operation count, 4 bytes per operation (kind,
// 16-bit argument, 8-bit argument), then the bytes the innermost stream holds.
#include "base/core/BaseOffsetInputStream.h"
#include "base/core/BufferedInputStream.h"
#include "base/core/EOSException.h"
#include "base/core/MemoryInputStream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using base::core::InputStream;
using base::core::IOException;
using base::core::SmartPtr;

namespace {

// Aborts so that the fuzzer keeps the input as a crash. The position is the model's, where the
// script stood when the mismatch showed.
[[noreturn]] void fail(std::string const& what, uint64_t position) {
    std::fprintf(stderr, "stream chain fault at position %llu: %s\n", static_cast<unsigned long long>(position),
                 what.c_str());
    std::abort();
}

class Reader {
public:
    Reader(uint8_t const* data, size_t size) : mData(data), mSize(size) {}
    // Compares the remaining bytes with n, so a large n cannot overflow. byte() and word() check
    // nothing themselves, so each caller tests has() first.
    bool has(size_t n) const { return mSize - mAt >= n; }
    uint8_t byte() { return mData[mAt++]; }
    uint16_t word() {
        // The high byte is read in its own statement because the two byte() calls in one
        // expression could run in either order.
        uint16_t const high = byte();
        return uint16_t(high << 8 | byte());
    }
    uint8_t const* rest() const { return mData + mAt; }
    size_t restSize() const { return mSize - mAt; }

private:
    uint8_t const* mData;
    size_t mSize;
    size_t mAt = 0;
};

// Holds what the stream should do. Its bytes are the memory stream's bytes after the views' summed
// offset, and mPosition is where the stream should stand after each operation that succeeded.
class Model {
public:
    // With 1000 bytes and an offset of 44, the length is 956 and the content starts at byte 44.
    // With an offset of 1010, the length is 0 and the content pointer is never read.
    Model(SmartPtr<InputStream> stream, uint8_t const* bytes, size_t size, uint64_t offset)
        : mStream(stream), mSize(size), mOffset(offset), mLength(offset < size ? size - offset : 0),
          mContent(offset < size ? bytes + offset : bytes) {}

    // Kind modulo 7 picks the operation, and reads are held below 5000 bytes. A typed read's width
    // comes from extra modulo 3: 0 gives 2 bytes, 1 gives 4 and 2 gives 8.
    void run(uint8_t kind, uint16_t argument, uint8_t extra) {
        switch (kind % 7) {
            case 0: readSome(argument % 5000); break;
            case 1: readRequired(argument % 5000); break;
            case 2: skip(argument); break;
            case 3: seek(argument); break;
            case 4: readTyped(1); break;
            case 5: readTyped(size_t(1) << (1 + extra % 3)); break;
            default: checkPositionAndLength(); break;
        }
    }

private:
    // Whether `position` lies beyond the innermost bytes, where the views' seeks of the memory
    // stream are refused (a view's offset may lie beyond them too).
    bool pastEnd(uint64_t position) const { return mOffset + position > mSize; }
    // The second test matters only when the summed offset lies beyond the memory stream's bytes,
    // where even position 0 is outside.
    bool inside(uint64_t position) const { return position <= mLength && !pastEnd(position); }

    // After a refused operation the stream may stand anywhere it says; later reads are checked
    // from there.
    void resync() { mPosition = mStream->getPosition(); }

    void readSome(uint64_t n) {
        // One byte more than asked, so that even a read of 0 has a buffer to point into.
        std::vector<uint8_t> buffer(n + 1);
        uint64_t got;
        try {
            got = mStream->readBytes(buffer.data(), n);
        } catch (IOException const& e) {
            // An exception counts as a failure only at a position within the bytes; outside them
            // the stream may refuse.
            if (inside(mPosition))
                fail("a read inside the bytes raised " + e.getMessage().getStdString(), mPosition);
            resync();
            return;
        }
        uint64_t const left = mPosition < mLength ? mLength - mPosition : 0;
        // A short read is allowed. A read may not return more than asked or than are left, and may
        // not return 0 while bytes were asked for and remain. At position 950 of 956, a read of 10
        // may give 1 to 6 bytes.
        if (got > n || got > left || (got == 0 && n > 0 && left > 0))
            fail(std::to_string(got) + " bytes from a read of " + std::to_string(n) + " with " +
                     std::to_string(left) + " left",
                 mPosition);
        expectBytes(buffer.data(), got);
    }

    void readRequired(uint64_t n) {
        std::vector<uint8_t> buffer(n + 1);
        try {
            mStream->readReqBytes(buffer.data(), n);
        } catch (base::core::EOSException const&) {
            // End of stream counts as a failure only when the whole span up to position + n lies
            // within the bytes.
            if (inside(mPosition + n))
                fail("end of stream inside the bytes", mPosition);
            resync();
            return;
        } catch (IOException const& e) {
            if (inside(mPosition))
                fail("a required read raised " + e.getMessage().getStdString(), mPosition);
            resync();
            return;
        }
        if (n > 0 && mPosition + n > mLength)  // a read of nothing succeeds anywhere
            fail("a required read past the end succeeded", mPosition);
        expectBytes(buffer.data(), n);
    }

    void readTyped(size_t width) {
        // Zeroed, so that want is 0 when the value does not fit; a read that succeeds in that case
        // fails below anyway.
        uint8_t expected[8] = {};
        bool const fits = mPosition + width <= mLength;
        if (fits)
            std::memcpy(expected, mContent + mPosition, width);
        uint64_t value = 0, want = 0;
        try {
            // Widths 2 and 8 are read little-endian and width 4 big-endian, and want is built the
            // same way. Bytes 01 02 03 04 give 0x0201 at width 2 and 0x01020304 at width 4.
            switch (width) {
                case 1: value = mStream->readByte(); want = expected[0]; break;
                // Cast to the unsigned width first, so that a negative result does not sign-extend
                // into the 64-bit value and differ from want.
                case 2: value = uint16_t(mStream->readInt16LE()); want = uint64_t(expected[1]) << 8 | expected[0]; break;
                case 4:
                    value = uint32_t(mStream->readInt32BE());
                    want = uint64_t(expected[0]) << 24 | uint64_t(expected[1]) << 16 | uint64_t(expected[2]) << 8 |
                           expected[3];
                    break;
                default:
                    value = uint64_t(mStream->readInt64LE());
                    for (int i = 7; i >= 0; --i)
                        want = want << 8 | expected[i];
                    break;
            }
        } catch (IOException const& e) {
            if (fits && inside(mPosition + width))
                fail("a typed read inside the bytes raised " + e.getMessage().getStdString(), mPosition);
            resync();
            return;
        }
        if (!fits)
            fail("a typed read past the end succeeded", mPosition);
        if (value != want)
            fail("a typed read of " + std::to_string(width) + " bytes read another value", mPosition);
        mPosition += width;
        checkPositionAndLength();
    }

    void skip(uint64_t n) {
        try {
            mStream->skipBytes(n);
        } catch (IOException const& e) {
            if (inside(mPosition + n))
                fail("a skip inside the bytes raised " + e.getMessage().getStdString(), mPosition);
            resync();
            return;
        }
        mPosition += n;  // an offset view skips anywhere; reads past the end then find nothing
        checkPositionAndLength();
    }

    void seek(uint64_t target) {
        try {
            mStream->seek(target);
        } catch (IOException const& e) {
            if (inside(target))
                fail("a seek inside the bytes raised " + e.getMessage().getStdString(), mPosition);
            resync();
            return;
        }
        mPosition = target;
        checkPositionAndLength();
    }

    // Compares from the model's position before it advances. The position in a failure message is
    // that of the first differing byte.
    void expectBytes(uint8_t const* got, uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            if (got[i] != mContent[mPosition + i])
                fail("a byte that differs from the model's", mPosition + i);
        }
        mPosition += n;
        checkPositionAndLength();
    }

    void checkPositionAndLength() {
        // After each successful operation, the stream must report both position and length, and
        // both must match the model. After a refused operation, the model takes the stream's own
        // position instead.
        if (!mStream->canGetPosition() || mStream->getPosition() != mPosition)
            fail("position " + std::to_string(mStream->getPosition()), mPosition);
        if (!mStream->canGetLength() || mStream->getLength() != mLength)
            fail("length " + std::to_string(mStream->getLength()) + " instead of " + std::to_string(mLength),
                 mPosition);
    }

    SmartPtr<InputStream> mStream;
    // mSize is the memory stream's byte count, mOffset is the views' summed offset, and mLength is
    // the number of bytes left after that offset.
    uint64_t mSize;
    uint64_t mOffset;
    uint64_t mLength;
    uint8_t const* mContent;
    uint64_t mPosition = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    Reader input(data, size);
    if (!input.has(1))
        return 0;
    struct Layer {
        uint8_t kind;
        uint16_t parameter;
    };
    // The low 2 bits give 0 to 3 layers, applied in order, with the first wrapping the memory
    // stream.
    std::vector<Layer> layers(input.byte() & 3);
    for (Layer& layer : layers) {
        if (!input.has(3))
            return 0;
        layer.kind = input.byte();
        layer.parameter = input.word();
    }
    if (!input.has(1))
        return 0;
    // At most 64 operations of 4 bytes each; whatever follows the script is the stream's content.
    size_t const operations = input.byte() % 65;
    if (!input.has(4 * operations))
        return 0;
    uint8_t const* script = input.rest();
    Reader bytes(script + 4 * operations, input.restSize() - 4 * operations);

    SmartPtr<InputStream> stream(new base::core::MemoryInputStream(bytes.rest(), bytes.restSize(), nullptr));
    uint64_t offset = 0;
    for (Layer const& layer : layers) {
        if (layer.kind & 1) {
            // A view's offset may reach up to 15 bytes past the end. With 400 bytes, a parameter
            // of 1000 gives 1000 % 416 = 168.
            uint64_t const viewOffset = layer.parameter % (bytes.restSize() + 16);
            stream = base::core::BaseOffsetInputStream::create(stream, viewOffset, (layer.kind & 2) != 0);
            // Views over views add their offsets, so the model needs only the sum.
            offset += viewOffset;
        } else {
            // Buffer sizes run from 0 to 4095.
            stream = SmartPtr<InputStream>(new base::core::BufferedInputStream(stream.get(), layer.parameter % 4096));
        }
    }
    Model model(stream, bytes.rest(), bytes.restSize(), offset);
    for (size_t i = 0; i < operations; ++i) {
        uint8_t const* op = script + 4 * i;
        // The 16-bit argument is read high byte first, as the seeds write it.
        model.run(op[0], uint16_t(op[1] << 8 | op[2]), op[3]);
    }
    return 0;
}
