/*
 * Tests SearchTerm's exact, case-ignoring and word-start searches: on a table of cases, on data
 * against guard pages, on unreadable pointers, on very long terms and against ReferenceSearch on
 * random texts. A SearchTerm takes the term and two case forms. Ignoring case, a data byte matches
 * at position j when it equals either form's byte j, and a form shorter than the term reads as
 * zero there. A word match also ignores case and needs the match to begin a word.
 */
#include "SearchTerm.h"

#include "GuardedBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

namespace base::platform {
namespace {

using testing::GuardedBytes;

// The searches written the plain way, one position at a time, as the reference of the scans.
struct ReferenceSearch {
    std::string term, firstCase, secondCase;

    // A position past the end of a form reads as zero: formByte("AB", 2) is 0.
    uint8_t formByte(std::string const& form, size_t i) const {
        return i < form.size() ? static_cast<uint8_t>(form[i]) : 0;
    }
    size_t length() const { return term.size(); }

    // With an empty term, m is 0 and the comparison at s = 0 succeeds, so an empty term is found
    // even in empty data.
    bool exact(std::string const& data) const {
        size_t const m = length();
        if (m > data.size())
            return false;
        for (size_t s = 0; s + m <= data.size(); ++s)
            if (data.compare(s, m, term, 0, m) == 0)
                return true;
        return false;
    }

    // The caller keeps s + length() within the data.
    bool ignoreCaseAt(std::string const& data, size_t s) const {
        for (size_t j = 0; j < length(); ++j) {
            uint8_t const b = static_cast<uint8_t>(data[s + j]);
            if (b != formByte(firstCase, j) && b != formByte(secondCase, j))
                return false;
        }
        return true;
    }

    bool ignoreCase(std::string const& data) const {
        for (size_t s = 0; s + length() <= data.size(); ++s)
            if (ignoreCaseAt(data, s))
                return true;
        return false;
    }

    // Bytes above 0x7F fall in class 4 together with punctuation and spaces.
    static int byteClass(int b) {
        return b >= 'A' && b <= 'Z' ? 1 : b >= 'a' && b <= 'z' ? 2 : b >= '0' && b <= '9' ? 3 : 4;
    }

    bool word(std::string const& data) const {
        for (size_t s = 0; s + length() <= data.size(); ++s) {
            int const c = byteClass(static_cast<uint8_t>(data[s]));
            // Before the first byte p is 0, a class no byte has, so a match at the start of the
            // data always begins a word.
            int const p = s == 0 ? 0 : byteClass(static_cast<uint8_t>(data[s - 1]));
            // A word starts where the class changes, except from upper to lower case: in "File"
            // the 'i' continues the word, while in "openFile" the 'F' begins one.
            if (c != p && !(p == 1 && c == 2) && ignoreCaseAt(data, s))
                return true;
        }
        return false;
    }
};

// Only ASCII letters change; bytes above 0x7F are kept, which is why cases with such bytes give
// their forms by hand.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

struct SearchCase {
    char const* name;
    std::string term, firstCase, secondCase, text;
    bool exact, ignoreCase, word;
};

SearchCase casesOf(char const* name, std::string const& term, std::string const& text, bool exact, bool ignoreCase,
                   bool word) {
    return {name, term, lower(term), upper(term), text, exact, ignoreCase, word};
}

std::string const CAFE_ACCENT = "caf\xC3\xA9";
std::string const NOTE = "\xF0\x9F\x8E\xB5";  // U+1F3B5, four bytes

// "character outside the BMP" is no word match because its first byte, above 0x7F, follows a space
// and both are class 4.
SearchCase const SEARCH_CASES[] = {
    casesOf("other case only", "cafe", "My CaFe", false, true, true),
    {"last byte above 0x7F", CAFE_ACCENT, CAFE_ACCENT, "CAF\xC3\x89", "un caf\xC3\xA9 noir", true, true, true},
    {"character outside the BMP", NOTE, NOTE, NOTE, "la " + NOTE + " do", true, true, false},
    {"ending in a character outside the BMP", "la " + NOTE, "la " + NOTE, "LA " + NOTE, "do la " + NOTE, true, true,
     true},
    casesOf("camel-case word", "file", "openFile", false, true, true),
    casesOf("after underscore", "file", "my_file", true, true, true),
    casesOf("start of data", "file", "file1", true, true, true),
    casesOf("inside a word", "file", "profile", true, true, false),
    casesOf("capitalised word continues", "ile", "File", true, true, false),
    casesOf("camel-case hump continues", "ase", "camelCase", true, true, false),
    casesOf("letter to digit", "42", "abc42", true, true, true),
    casesOf("digit to letter", "px", "12px", true, true, true),
    {"other after other is no word start", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89",
     "un \xC3\xA9t\xC3\xA9", true, true, false},
    casesOf("match at the very end", "end", "the end", true, true, true),
    casesOf("match across the end of a step", "needle", std::string(13, 'x') + "needle" + std::string(20, 'x'), true,
            true, false),
    casesOf("match at the end of a long text", "needle", std::string(100, 'x') + " needle", true, true, true),
    casesOf("almost there", "needle", std::string(40, 'x') + "needl", false, false, false),
    casesOf("term longer than the text", "longer", "long", false, false, false),
    casesOf("single byte", "q", std::string(31, 'x') + "Q", false, true, true),
    casesOf("term equals text", "Same", "Same", true, true, true),
    casesOf("empty term in text", "", "abc", true, true, true),
    casesOf("empty term in empty text", "", "", true, true, true),
};

TEST(SearchTerm, FindsTermsAsTheCasesExpect) {
    for (SearchCase const& c : SEARCH_CASES) {
        SCOPED_TRACE(c.name);
        auto const term = std::make_unique<SearchTerm>(c.term, c.firstCase, c.secondCase);
        auto const* data = reinterpret_cast<uint8_t const*>(c.text.data());
        auto const length = static_cast<int32_t>(c.text.size());
        EXPECT_EQ(term->isContainedIn(data, length), c.exact);
        EXPECT_EQ(term->isContainedInIgnoreCase(data, length), c.ignoreCase);
        EXPECT_EQ(term->isContainedAsWordIn(data, length), c.word);
    }
}

// Data against an inaccessible page on either side: a read before or after it crashes.
TEST(SearchTerm, ReadsNothingOutsideTheData) {
    // Both placements put the text right against an inaccessible page, once after the guard page
    // and once before it, so a read one byte outside either end crashes the test.
    for (GuardedBytes::Placement placement : {GuardedBytes::AFTER_GUARD, GuardedBytes::BEFORE_GUARD}) {
        for (SearchCase const& c : SEARCH_CASES) {
            SCOPED_TRACE(c.name);
            GuardedBytes const bytes(c.text, placement);
            SearchTerm const term(c.term, c.firstCase, c.secondCase);
            EXPECT_EQ(term.isContainedIn(bytes.data(), bytes.length()), c.exact);
            EXPECT_EQ(term.isContainedInIgnoreCase(bytes.data(), bytes.length()), c.ignoreCase);
            EXPECT_EQ(term.isContainedAsWordIn(bytes.data(), bytes.length()), c.word);
        }
    }
}

TEST(SearchTerm, TermLongerThanTheDataReadsNoData) {
    SearchTerm const term("abc", "abc", "ABC");
    // Address 16 is never readable, so these calls pass only if a length shorter than the term, or
    // negative, is refused before any read.
    uint8_t const* const unreadable = reinterpret_cast<uint8_t const*>(16);
    EXPECT_FALSE(term.isContainedIn(unreadable, 2));
    EXPECT_FALSE(term.isContainedInIgnoreCase(unreadable, 2));
    EXPECT_FALSE(term.isContainedAsWordIn(unreadable, 2));
    EXPECT_FALSE(term.isContainedIn(unreadable, -1));
}

TEST(SearchTerm, EmptyTermMatchesWithoutReadingTheData) {
    SearchTerm const term("", "", "");
    uint8_t const* const unreadable = reinterpret_cast<uint8_t const*>(16);
    EXPECT_TRUE(term.isContainedIn(unreadable, 0));
    EXPECT_TRUE(term.isContainedInIgnoreCase(unreadable, 5));
    EXPECT_TRUE(term.isContainedAsWordIn(unreadable, 0));
    // A negative length is refused even for the empty term, which is found for lengths 0 and 5
    // alike.
    EXPECT_FALSE(term.isContainedIn(unreadable, -1));
}

// Terms longer than any fixed table: each is found where it stands whole, and not where only its
// last byte differs, nor where only its first does.
TEST(SearchTerm, LongTermsAreMatchedWhole) {
    for (size_t length : {1025, 2000, 70000}) {
        SCOPED_TRACE(length);
        // Both ends are 'b', so the texts below can change either end alone.
        std::string const term = "b" + std::string(length - 2, 'a') + "b";
        SearchTerm const search(term, term, upper(term));
        EXPECT_EQ(search.getLength(), length);
        std::string const lastDiffers = "b" + std::string(length - 2, 'a') + "c";
        std::string const firstDiffers = "c" + std::string(length - 2, 'a') + "b";
        // The space after "x " begins a word, so the word search must agree with the plain find as
        // well.
        for (std::string const& text : {"x " + term + " y", "x " + lastDiffers + " y", "x " + firstDiffers + " y"}) {
            bool const found = text.find(term) != std::string::npos;
            auto const* data = reinterpret_cast<uint8_t const*>(text.data());
            auto const size = static_cast<int32_t>(text.size());
            EXPECT_EQ(search.isContainedIn(data, size), found);
            EXPECT_EQ(search.isContainedInIgnoreCase(data, size), found);
            EXPECT_EQ(search.isContainedAsWordIn(data, size), found);
        }
    }
}

TEST(SearchTerm, ShorterCaseFormReadsAsZeroBytes) {
    // Ignoring case, the term's last position accepts the first form's byte or a zero byte.
    SearchTerm const term("abc", "abc", "AB");
    // The length constructor keeps the embedded zero byte, which here matches the term's last
    // position through the two-byte form "AB".
    std::string const withZero("xAB\0y", 5);
    auto const* data = reinterpret_cast<uint8_t const*>(withZero.data());
    EXPECT_TRUE(term.isContainedInIgnoreCase(data, 5));
    EXPECT_FALSE(term.isContainedIn(data, 5));
}

// The scans against the reference on random texts over a small alphabet, so that matches,
// near-matches and word starts are frequent and fall on every position of a step.
TEST(SearchTerm, ScansAgreeWithThePlainSearchOnRandomTexts) {
    // A small alphabet with both cases, a digit, a space, an underscore and two bytes above 0x7F
    // makes matches and every kind of word boundary frequent; terms are 1 to 5 bytes long and
    // texts 0 to 89.
    std::string const alphabet = "aAbB1 _\xC3\xA9";
    std::mt19937 random(12345);
    auto randomText = [&](size_t length) {
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text += alphabet[random() % alphabet.size()];
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string const term = randomText(1 + random() % 5);
        std::string const text = randomText(random() % 90);
        ReferenceSearch const reference{term, lower(term), upper(term)};
        SearchTerm const search(term, lower(term), upper(term));
        auto const* data = reinterpret_cast<uint8_t const*>(text.data());
        auto const length = static_cast<int32_t>(text.size());
        // ASSERT stops at the first disagreement, and the trace names the term and text that
        // caused it.
        SCOPED_TRACE("term \"" + term + "\" in \"" + text + "\"");
        ASSERT_EQ(search.isContainedIn(data, length), reference.exact(text));
        ASSERT_EQ(search.isContainedInIgnoreCase(data, length), reference.ignoreCase(text));
        ASSERT_EQ(search.isContainedAsWordIn(data, length), reference.word(text));
    }
}

}  // namespace
}  // namespace base::platform
