#include "SearchTerm.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>

namespace base::platform {

namespace {

// The scans test 16 positions per step with one byte each, and look further only at the
// positions whose byte matched.
constexpr size_t STEP = 16;

enum ByteClass : uint8_t { NONE, UPPER, LOWER, DIGIT, OTHER };

constexpr std::array<uint8_t, 256> BYTE_CLASSES = [] {
    std::array<uint8_t, 256> classes{};
    for (int b = 0; b < 256; ++b)
        classes[b] = b >= 'A' && b <= 'Z' ? UPPER : b >= 'a' && b <= 'z' ? LOWER : b >= '0' && b <= '9' ? DIGIT : OTHER;
    return classes;
}();

uint8_t byteAt(std::string_view text, size_t i) { return i < text.size() ? static_cast<uint8_t>(text[i]) : 0; }

__m128i load(uint8_t const* p) { return _mm_loadu_si128(reinterpret_cast<__m128i const*>(p)); }

// Bit i set where the 16 bytes at p hold the value.
unsigned positionsOf(uint8_t const* p, __m128i value) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(p), value)));
}

unsigned positionsOfEither(uint8_t const* p, __m128i first, __m128i second) {
    __m128i const bytes = load(p);
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, second))));
}

__m128i broadcast(uint8_t byte) { return _mm_set1_epi8(static_cast<char>(byte)); }

}  // namespace

SearchTerm::SearchTerm(std::string_view term, std::string_view firstCase, std::string_view secondCase)
    : mTermLength(static_cast<int32_t>(std::min<size_t>(term.size(), CAPACITY))),
      mReversedTerm{},
      mReversedFirstCase{},
      mReversedSecondCase{},
      mFirstCase{},
      mSecondCase{} {
    size_t const m = static_cast<size_t>(mTermLength);
    for (size_t i = 0; i < m; ++i) {
        mReversedTerm[i] = byteAt(term, m - 1 - i);
        mReversedFirstCase[i] = byteAt(firstCase, m - 1 - i);
        mReversedSecondCase[i] = byteAt(secondCase, m - 1 - i);
        mFirstCase[i] = byteAt(firstCase, i);
        mSecondCase[i] = byteAt(secondCase, i);
    }
}

// The byte at the window end has matched already.
bool SearchTerm::endsMatch(uint8_t const* data, size_t end) const {
    for (size_t k = 1; k < static_cast<size_t>(mTermLength); ++k)
        if (data[end - k] != mReversedTerm[k])
            return false;
    return true;
}

// The byte at the window end has matched already.
bool SearchTerm::endsMatchIgnoreCase(uint8_t const* data, size_t end) const {
    for (size_t k = 1; k < static_cast<size_t>(mTermLength); ++k) {
        uint8_t const byte = data[end - k];
        if (byte != mReversedFirstCase[k] && byte != mReversedSecondCase[k])
            return false;
    }
    return true;
}

// The byte at the start has matched already.
bool SearchTerm::startsMatchingWord(uint8_t const* data, size_t start) const {
    uint8_t const current = BYTE_CLASSES[data[start]];
    uint8_t const previous = start == 0 ? uint8_t(NONE) : BYTE_CLASSES[data[start - 1]];
    if (current == previous || (previous == UPPER && current == LOWER))
        return false;
    for (size_t j = 1; j < static_cast<size_t>(mTermLength); ++j) {
        uint8_t const byte = data[start + j];
        if (byte != mFirstCase[j] && byte != mSecondCase[j])
            return false;
    }
    return true;
}

bool SearchTerm::isContainedIn(uint8_t const* data, int32_t length) const {
    if (mTermLength > length)
        return false;
    if (mTermLength == 0)
        return true;
    size_t const n = static_cast<size_t>(length);
    size_t const before = static_cast<size_t>(mTermLength) - 1;  // window end minus window start
    __m128i const last = broadcast(mReversedTerm[0]);
    __m128i const first = broadcast(mReversedTerm[before]);
    size_t end = before;
    for (; end + STEP <= n; end += STEP) {
        unsigned candidates = positionsOf(data + end, last);
        if (candidates && before)
            candidates &= positionsOf(data + end - before, first);
        for (; candidates; candidates &= candidates - 1)
            if (endsMatch(data, end + static_cast<size_t>(__builtin_ctz(candidates))))
                return true;
    }
    for (; end < n; ++end)
        if (data[end] == mReversedTerm[0] && endsMatch(data, end))
            return true;
    return false;
}

bool SearchTerm::isContainedInIgnoreCase(uint8_t const* data, int32_t length) const {
    if (mTermLength > length)
        return false;
    if (mTermLength == 0)
        return true;
    size_t const n = static_cast<size_t>(length);
    size_t const before = static_cast<size_t>(mTermLength) - 1;
    __m128i const lastFirstCase = broadcast(mReversedFirstCase[0]);
    __m128i const lastSecondCase = broadcast(mReversedSecondCase[0]);
    __m128i const firstFirstCase = broadcast(mReversedFirstCase[before]);
    __m128i const firstSecondCase = broadcast(mReversedSecondCase[before]);
    size_t end = before;
    for (; end + STEP <= n; end += STEP) {
        unsigned candidates = positionsOfEither(data + end, lastFirstCase, lastSecondCase);
        if (candidates && before)
            candidates &= positionsOfEither(data + end - before, firstFirstCase, firstSecondCase);
        for (; candidates; candidates &= candidates - 1)
            if (endsMatchIgnoreCase(data, end + static_cast<size_t>(__builtin_ctz(candidates))))
                return true;
    }
    for (; end < n; ++end) {
        uint8_t const byte = data[end];
        if ((byte == mReversedFirstCase[0] || byte == mReversedSecondCase[0]) && endsMatchIgnoreCase(data, end))
            return true;
    }
    return false;
}

bool SearchTerm::isContainedAsWordIn(uint8_t const* data, int32_t length) const {
    if (mTermLength > length)
        return false;
    if (mTermLength == 0)
        return true;
    size_t const lastStart = static_cast<size_t>(length - mTermLength);
    size_t const after = static_cast<size_t>(mTermLength) - 1;  // window end minus window start
    __m128i const firstFirstCase = broadcast(mFirstCase[0]);
    __m128i const firstSecondCase = broadcast(mSecondCase[0]);
    __m128i const lastFirstCase = broadcast(mFirstCase[after]);
    __m128i const lastSecondCase = broadcast(mSecondCase[after]);
    size_t start = 0;
    // All 16 starts of a step are valid, so both loads stay inside the data.
    for (; start + STEP <= lastStart + 1; start += STEP) {
        unsigned candidates = positionsOfEither(data + start, firstFirstCase, firstSecondCase);
        if (candidates && after)
            candidates &= positionsOfEither(data + start + after, lastFirstCase, lastSecondCase);
        for (; candidates; candidates &= candidates - 1)
            if (startsMatchingWord(data, start + static_cast<size_t>(__builtin_ctz(candidates))))
                return true;
    }
    for (; start <= lastStart; ++start) {
        uint8_t const byte = data[start];
        if ((byte == mFirstCase[0] || byte == mSecondCase[0]) && startsMatchingWord(data, start))
            return true;
    }
    return false;
}

}  // namespace base::platform
