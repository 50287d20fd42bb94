#include "RiffWalkCheck.h"

#include "base/core/EOSException.h"
#include "base/core/RIFFInputStream.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace fuzzing {

namespace {

using base::core::IOException;
using base::core::RIFFInputStream;

[[noreturn]] void fail(std::string const& what, uint64_t at) {
    std::fprintf(stderr, "RIFF walk fault at byte %llu: %s\n", static_cast<unsigned long long>(at), what.c_str());
    std::abort();
}

uint32_t littleEndian32(uint8_t const* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A chunk header as the layout says: the id up to its first zero byte (nullopt when that text
// is not plain ASCII, whose decoding the reader may refuse), the size, and where the data starts.
struct Header {
    std::optional<std::string> id;
    uint32_t size;
    uint64_t dataStart;
    // The size with its pad byte, in the 32 bits the reader keeps it in.
    uint64_t padded() const { return uint32_t(size + (size & 1)); }
};

// The id of the header at `at`, which needs 4 bytes there.
std::optional<std::string> idAt(uint8_t const* file, uint64_t at) {
    std::string id;
    for (uint64_t i = at; i < at + 4 && file[i] != 0; ++i) {
        if (file[i] >= 0x80)
            return std::nullopt;
        id.push_back(char(file[i]));
    }
    return id;
}

// The header at `at`, which needs 8 bytes there.
Header headerAt(uint8_t const* file, uint64_t at) {
    return Header{idAt(file, at), littleEndian32(file + at + 4), at + 8};
}

class Walk {
public:
    Walk(RIFFInputStream& riff, uint8_t const* file, size_t size, uint32_t seed)
        : mRiff(riff), mFile(file), mSize(size), mRandom(seed) {}

    void run() {
        Header header = headerAt(mFile, 12);
        for (int chunk = 0; chunk < 64; ++chunk) {
            checkHeader(header);
            uint64_t consumed = 0;
            for (int action = pick(0, 3); action > 0; --action) {
                if (!(pick(0, 1) ? readSome(header, consumed) : skipSome(header, consumed)))
                    return;
            }
            // nextChunk steps over the rest of the data and the pad byte, then reads a header.
            uint64_t const next = header.dataStart + std::max(consumed, header.padded());
            if (next > mSize) {
                // Whether a skip past the end fails at once or at the next read depends on the
                // streams below; either way the walk ends.
                try {
                    mRiff.nextChunk();
                } catch (IOException const&) {
                }
                return;
            }
            bool const header8 = mSize - next >= 8;
            try {
                mRiff.nextChunk();
            } catch (IOException const& e) {
                // The id is decoded before the size is read.
                if (mSize - next < 4 || idAt(mFile, next))
                    fail("nextChunk raised " + e.getMessage().getStdString(), next);
                return;  // an id that is no UTF-8
            }
            if (!header8) {
                if (!mRiff.isAtEnd())
                    fail("no header fits, yet the reader is not at its end", next);
                checkAtEnd();
                return;
            }
            header = headerAt(mFile, next);
        }
    }

private:
    uint32_t pick(uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(mRandom); }

    void checkHeader(Header const& header) {
        if (mRiff.isAtEnd())
            fail("at its end before a header that fits", header.dataStart);
        if (header.id && mRiff.getChunkId().getStdString() != *header.id)
            fail("chunk id " + mRiff.getChunkId().getStdString() + " instead of " + *header.id, header.dataStart);
        if (mRiff.getChunkSize() != header.size)
            fail("chunk size " + std::to_string(mRiff.getChunkSize()), header.dataStart);
        if (mRiff.getPosition() != header.dataStart)
            fail("position " + std::to_string(mRiff.getPosition()) + " at a chunk's data", header.dataStart);
    }

    bool readSome(Header const& header, uint64_t& consumed) {
        uint64_t const n = pick(0, 2) ? pick(0, 64) : pick(0, header.size < 70000 ? header.size + 3 : 70000);
        std::vector<uint8_t> buffer(n + 1);
        uint64_t const at = header.dataStart + consumed;
        uint64_t const inChunk = consumed < header.size ? header.size - consumed : 0;
        uint64_t const inFile = at < mSize ? mSize - at : 0;
        uint64_t const most = std::min({n, inChunk, inFile});
        uint64_t const got = mRiff.readBytes(buffer.data(), n);
        if (got > most || (got == 0 && most > 0))
            fail(std::to_string(got) + " bytes for a read of " + std::to_string(n) + ", at most " +
                     std::to_string(most),
                 at);
        for (uint64_t i = 0; i < got; ++i) {
            if (buffer[i] != mFile[at + i])
                fail("a byte that differs from the file's", at + i);
        }
        consumed += got;
        if (mRiff.getPosition() != at + got)
            fail("position after a read", at + got);
        return true;
    }

    bool skipSome(Header const& header, uint64_t& consumed) {
        uint64_t const n = pick(0, 1) ? pick(0, 8) : pick(0, header.size < 70000 ? header.size + 3 : 70000);
        uint64_t const at = header.dataStart + consumed;
        bool const beyondChunk = consumed + n > header.padded();
        try {
            mRiff.skipBytes(n);
        } catch (IOException const& e) {
            if (beyondChunk) {
                if (e.getMessage().getStdString() != "Skipping beyond end of current chunk")
                    fail("skip past the chunk raised " + e.getMessage().getStdString(), at);
                if (mRiff.getPosition() != at)
                    fail("a refused skip moved the position", at);
                return true;
            }
            if (at + n <= mSize)
                fail("skip inside the chunk and the bytes raised " + e.getMessage().getStdString(), at);
            return false;  // past the end of the bytes: the memory stream refuses
        }
        if (beyondChunk)
            fail("skip past the padded chunk was allowed", at);
        if (at + n > mSize)
            return false;  // an offset view skips anywhere; the walk ends with the bytes
        consumed += n;
        if (mRiff.getPosition() != at + n)
            fail("position after a skip", at + n);
        return true;
    }

    void checkAtEnd() {
        uint8_t byte;
        for (int i = 0; i < 3; ++i) {
            try {
                if (i == 0)
                    mRiff.readBytes(&byte, 1);
                else if (i == 1)
                    mRiff.skipBytes(0);
                else
                    mRiff.nextChunk();
            } catch (base::core::EOSException const&) {
                continue;
            }
            fail("an operation at the end did not raise EOSException", mSize);
        }
    }

    RIFFInputStream& mRiff;
    uint8_t const* mFile;
    size_t mSize;
    std::minstd_rand mRandom;
};

}  // namespace

void checkRiffWalk(base::core::SmartPtr<base::core::InputStream> const& stream, uint8_t const* file, size_t size,
                   uint32_t seed) {
    base::core::SmartPtr<RIFFInputStream> riff;
    try {
        riff = base::core::SmartPtr<RIFFInputStream>(new RIFFInputStream(stream));
    } catch (base::core::EOSException const&) {
        if (size >= 20)
            fail("EOSException from the constructor with a whole header", 0);
        return;
    } catch (IOException const& e) {
        if (size < 16 || idAt(file, 12))
            fail("the constructor raised " + e.getMessage().getStdString(), 0);
        return;  // an id that is no UTF-8
    }
    if (size < 20)
        fail("a reader over fewer than 20 bytes", size);
    if (riff->getRiffId() != (uint32_t(file[0]) << 24 | uint32_t(file[1]) << 16 | uint32_t(file[2]) << 8 | file[3]))
        fail("container id", 0);
    Walk(*riff, file, size, seed).run();
}

}  // namespace fuzzing
