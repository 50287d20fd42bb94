#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace base::platform {

// A term to look for in raw UTF-8 memory: exactly, with either of two case forms at each byte, or
// only where a word starts. Everything is bytes; nothing is decoded. The tables keep what each
// search compares in the order it compares it, so a search touches only the term and the data.
// Plain class, allocated with new: its address is the Java handle.
class SearchTerm {
public:
    // The term is matched whole, however long. The case forms are the term's bytes as the two cases would spell them; positions past the
    // end of a form read as zero bytes.
    SearchTerm(std::string_view term, std::string_view firstCase, std::string_view secondCase);

    size_t getLength() const { return mTermLength; }

    // Each search over (data, length): false when the term is longer than the data, which is
    // then not read; an empty term is found in any data, without reading it.
    bool isContainedIn(uint8_t const* data, int32_t length) const;
    bool isContainedInIgnoreCase(uint8_t const* data, int32_t length) const;
    // Ignoring case, and only where a word starts: at a change between upper-case letters,
    // lower-case letters, digits and all other bytes, except that upper followed by lower
    // continues a capitalised word; at the start of the data.
    bool isContainedAsWordIn(uint8_t const* data, int32_t length) const;

private:
    static bool verifyEnd(void const* term, uint8_t const* data, size_t end);
    static bool verifyEndIgnoreCase(void const* term, uint8_t const* data, size_t end);
    static bool verifyWordStart(void const* term, uint8_t const* data, size_t start);
    bool endsMatch(uint8_t const* data, size_t end) const;
    bool endsMatchIgnoreCase(uint8_t const* data, size_t end) const;
    bool startsMatchingWord(uint8_t const* data, size_t start) const;

    size_t mTermLength;
    std::vector<uint8_t> mReversedTerm;
    std::vector<uint8_t> mReversedFirstCase;
    std::vector<uint8_t> mReversedSecondCase;
    std::vector<uint8_t> mFirstCase;
    std::vector<uint8_t> mSecondCase;
};

}  // namespace base::platform
