#include "SearchTerm.h"

#include "SearchScan.h"

#include <array>
#include <cstddef>

namespace base::platform {

namespace {

enum ByteClass : uint8_t { NONE, UPPER, LOWER, DIGIT, OTHER };

constexpr std::array<uint8_t, 256> BYTE_CLASSES = [] {
    std::array<uint8_t, 256> classes{};
    for (int b = 0; b < 256; ++b)
        classes[b] = b >= 'A' && b <= 'Z' ? UPPER : b >= 'a' && b <= 'z' ? LOWER : b >= '0' && b <= '9' ? DIGIT : OTHER;
    return classes;
}();

uint8_t byteAt(std::string_view text, size_t i) { return i < text.size() ? static_cast<uint8_t>(text[i]) : 0; }

// Whether the term, of m bytes, fits in data of that length (never so for a negative length).
bool fitsIn(size_t m, int32_t length) { return length >= 0 && m <= static_cast<size_t>(length); }

}  // namespace

SearchTerm::SearchTerm(std::string_view term, std::string_view firstCase, std::string_view secondCase)
    : mTermLength(term.size()),
      mReversedTerm(mTermLength),
      mReversedFirstCase(mTermLength),
      mReversedSecondCase(mTermLength),
      mFirstCase(mTermLength),
      mSecondCase(mTermLength) {
    size_t const m = mTermLength;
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
    for (size_t k = 1; k < mTermLength; ++k)
        if (data[end - k] != mReversedTerm[k])
            return false;
    return true;
}

// The byte at the window end has matched already.
bool SearchTerm::endsMatchIgnoreCase(uint8_t const* data, size_t end) const {
    for (size_t k = 1; k < mTermLength; ++k) {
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
    for (size_t j = 1; j < mTermLength; ++j) {
        uint8_t const byte = data[start + j];
        if (byte != mFirstCase[j] && byte != mSecondCase[j])
            return false;
    }
    return true;
}

bool SearchTerm::verifyEnd(void const* term, uint8_t const* data, size_t end) {
    return static_cast<SearchTerm const*>(term)->endsMatch(data, end);
}

bool SearchTerm::verifyEndIgnoreCase(void const* term, uint8_t const* data, size_t end) {
    return static_cast<SearchTerm const*>(term)->endsMatchIgnoreCase(data, end);
}

bool SearchTerm::verifyWordStart(void const* term, uint8_t const* data, size_t start) {
    return static_cast<SearchTerm const*>(term)->startsMatchingWord(data, start);
}

// The substring searches scan window ends: the term's last byte leads, its first and middle
// bytes check.
bool SearchTerm::isContainedIn(uint8_t const* data, int32_t length) const {
    if (!fitsIn(mTermLength, length))
        return false;
    if (mTermLength == 0)
        return true;
    size_t const before = mTermLength - 1;  // window end minus window start
    auto const at = [&](size_t k) { return ScanCheck{-std::ptrdiff_t(k), {mReversedTerm[k], mReversedTerm[k]}}; };
    return scan({data, before, static_cast<size_t>(length), {mReversedTerm[0], mReversedTerm[0]}, at(before),
                 at(before / 2), verifyEnd, this});
}

bool SearchTerm::isContainedInIgnoreCase(uint8_t const* data, int32_t length) const {
    if (!fitsIn(mTermLength, length))
        return false;
    if (mTermLength == 0)
        return true;
    size_t const before = mTermLength - 1;
    auto const at = [&](size_t k) {
        return ScanCheck{-std::ptrdiff_t(k), {mReversedFirstCase[k], mReversedSecondCase[k]}};
    };
    return scan({data, before, static_cast<size_t>(length), {mReversedFirstCase[0], mReversedSecondCase[0]},
                 at(before), at(before / 2), verifyEndIgnoreCase, this});
}

// The word search scans window starts: the term's first byte leads, its last and middle bytes
// check.
bool SearchTerm::isContainedAsWordIn(uint8_t const* data, int32_t length) const {
    if (!fitsIn(mTermLength, length))
        return false;
    if (mTermLength == 0)
        return true;
    size_t const after = mTermLength - 1;  // window end minus window start
    auto const at = [&](size_t j) { return ScanCheck{std::ptrdiff_t(j), {mFirstCase[j], mSecondCase[j]}}; };
    return scan({data, 0, static_cast<size_t>(length) - mTermLength + 1, {mFirstCase[0], mSecondCase[0]}, at(after),
                 at(after / 2), verifyWordStart, this});
}

}  // namespace base::platform
