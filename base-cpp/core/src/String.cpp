/*
 * Holds text as 32-bit Chars in a StringBuffer, which fromChars creates only for a non-zero count.
 * Constructors decode UTF-8, UTF-16 or another TextEncoding through a StringBuilder and copy its
 * Chars; case changes and replace also go through a builder. Comparison, search, prefix tests and
 * splitting work on the Chars directly, and fold only ASCII letters. Conversions out encode each
 * Char again, and integer parsing wraps in the chosen width.
 */
#include "base/core/String.h"

#include "base/core/NumberFormatException.h"
#include "base/core/StdStringOutputStream.h"
#include "base/core/StringBuilder.h"
#include "base/core/TextEncoding.h"
#include "MemorySource.h"
#include "UnicodeCodec.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace base::core {

String const String::EMPTY;

namespace {

// Only ASCII letters fold: 'A' (65) becomes 'a' (97), while 'Ä' and every other letter stays as it
// is.
Char fold(Char c) { return (c >= 'A' && c <= 'Z') ? Char(c + 32) : c; }

// Only tab, line feed, carriage return and space count; form feed and U+00A0 are not blank.
bool isBlankChar(Char c) { return c == 9 || c == 10 || c == 13 || c == 32; }

// Appends UTF-8 bytes to a std::string; the same encoder the UTF-8 encoding writes to streams.
struct StdStringSink {
    // This is a reference: the sink writes into the caller's string and must not outlive it.
    std::string& out;
    void putByte(uint8_t b) { out.push_back(char(b)); }
};

// The C locale, for parsing numbers the same way whatever the process locale is.
locale_t cLocale() {
    // The locale is created once, at first use, and kept for the life of the process.
    static locale_t const locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// Letters count from 10 in either case, so 'z' and 'Z' are both 35. Any other Char gives 99, which
// lies above every allowed radix (at most 36), so the callers' radix test rejects it.
int digitValue(Char c) {
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'z')
        return int(c - 'a') + 10;
    if (c >= 'A' && c <= 'Z')
        return int(c - 'A') + 10;
    return 99;
}

// Parses the whole text in the given width; wraps without an overflow check, as the callers
// expect ('4294967296' is 0 in 32 bits).
template <class Unsigned>
Unsigned parseInteger(String const& text, int radix, bool& negative) {
    negative = false;
    if (radix < 2 || radix > 36)
        throw NumberFormatException(text);
    unsigned long const length = text.getLength();
    unsigned long first = 0;
    // This loop finds the first digit. Leading blanks are skipped and each '-' flips the sign, so
    // "--5" is positive and "- 5" negative. A '+', any other Char, or text with no digit throws.
    for (;; ++first) {
        if (first == length)
            throw NumberFormatException(text);
        Char const c = text[first];
        if (c == '-')
            negative = !negative;
        else if (isBlankChar(c))
            continue;
        else if (digitValue(c) < radix)
            break;
        else
            throw NumberFormatException(text);
    }
    Unsigned value = 0;
    Unsigned multiplier = 1;
    bool seenDigit = false;
    // This loop walks back from the end to that first digit, skipping trailing blanks only until a
    // digit is seen; a blank between digits has value 99 and throws. Example: "  -1F " in radix 16
    // gives first = 3; F adds 15 and 1 adds 1 * 16, so the value is 31 with negative set.
    for (unsigned long i = length; i > first; --i) {
        Char const c = text[i - 1];
        if (!seenDigit && isBlankChar(c))
            continue;
        int const digit = digitValue(c);
        if (digit >= radix)
            throw NumberFormatException(text);
        seenDigit = true;
        value = Unsigned(value + Unsigned(digit) * multiplier);
        multiplier = Unsigned(multiplier * Unsigned(radix));
    }
    return value;
}

}  // namespace

// A zero count leaves the default-constructed String, so an empty result never gets a new buffer.
String String::fromChars(Char const* chars, uint64_t count) {
    String result;
    if (count != 0)
        result.mBuffer = StringBuffer::create(chars, count);
    return result;
}

String::String(StringBuffer const* buffer) : mBuffer(const_cast<StringBuffer*>(buffer)) {}

String::String(Char* chars, unsigned long count) : String(fromChars(chars, count)) {}

String::String(std::vector<Char> const& chars) : String(fromChars(chars.data(), chars.size())) {}

String::String(unsigned int const* utf32) : String(StringBuilder(utf32)) {}

// The wide characters are taken as Chars without decoding, which the static_assert permits only
// where both are 32 bits.
String::String(std::wstring const& text) {
    static_assert(sizeof(wchar_t) == sizeof(Char), "wide characters are 32-bit on this platform");
    *this = fromChars(reinterpret_cast<Char const*>(text.data()), text.size());
}

String::String(char const* utf8) : String(StringBuilder(utf8)) {}

String::String(char const* utf8, int byteCount) : String(utf8, byteCount, TextEncoding::getUTF8()) {}

String::String(std::string_view const& utf8) {
    StringBuilder builder;
    // The builder takes an int byte count, so a view longer than 0x7FFFFFFF bytes is cut to that
    // many.
    builder.append(utf8.data(), int(std::min<size_t>(utf8.size(), 0x7FFFFFFF)), TextEncoding::getUTF8());
    *this = String(builder);
}

String::String(std::string const& utf8) : String(utf8.c_str()) {}

// The length comes from the encoding, for example strlen for the single-byte ones, and is clamped
// to an int as in the view constructor.
String::String(char const* text, TextEncoding const* encoding)
    : String(text, int(std::min<int64_t>(encoding->getByteLength(text), 0x7FFFFFFF)), encoding) {}

String::String(void const* bytes, int byteCount, TextEncoding const* encoding) {
    StringBuilder builder;
    builder.append(bytes, byteCount, encoding);
    *this = String(builder);
}

String::String(unsigned short const* utf16le) : String(StringBuilder(utf16le)) {}

String::String(unsigned short const* utf16le, int unitCount) {
    StringBuilder builder;
    builder.append(utf16le, unitCount);
    *this = String(builder);
}

// Each byte becomes its decimal number, with nothing in between: {1, 23} gives "123".
String::String(std::vector<unsigned char> const& bytes) {
    StringBuilder builder;
    for (unsigned char b : bytes)
        builder.append(unsigned(b), 10);
    *this = String(builder);
}

String::String(StringBuilder const& builder) : String(fromChars(builder.getConstBuffer(), builder.getLength())) {}

// The text is read as UTF-8, whatever the process locale is.
String String::createFromNativeCodePage(char const* text) { return String(text); }

void String::assign(StringBuffer* buffer) { mBuffer = buffer; }

String String::fromInt(int value, int radix) { return String(StringBuilder().append(value, radix)); }

String String::fromBool(bool value) { return String(value ? "true" : "false"); }

String String::fromFloat(float value) { return String(StringBuilder().append(value)); }

String String::fromDouble(double value) { return String(StringBuilder().append(value)); }

// Each Char is added after multiplying by 33, starting from 5381 and wrapping modulo 2^64. The
// empty text hashes to 5381, and "A" to 5381 * 33 + 65 = 177638.
uint64_t String::hash() const {
    uint64_t h = 5381;
    Char const* data = chars();
    for (unsigned long i = 0, n = getLength(); i < n; ++i)
        h = h * 33 + data[i];
    return h;
}

namespace {

// The result is only -1, 0 or 1. When one text is a prefix of the other, the shorter sorts first,
// so "ab" < "abc".
template <class Map>
int compareChars(Char const* a, unsigned long na, Char const* b, unsigned long nb, Map map) {
    unsigned long const n = std::min(na, nb);
    for (unsigned long i = 0; i < n; ++i) {
        uint32_t const x = map(a[i]), y = map(b[i]);
        if (x != y)
            return x > y ? 1 : -1;
    }
    if (na == nb)
        return 0;
    return na < nb ? -1 : 1;
}

// The zero-terminated text is decoded one Char at a time, only as far as the comparison needs:
// bytes after the first difference are never looked at. A Char 0 (the bytes C0 80) ends the
// text, as it ends a String built from it.
template <class Map>
int compareWithUtf8(String const& self, char const* utf8, Map map) {
    // The bytes are walked only up to strlen, so a plain zero byte ends the other text as well.
    auto const* const bytes = reinterpret_cast<unsigned char const*>(utf8);
    unicode::MemorySource other{bytes, bytes + std::strlen(utf8)};
    unsigned long const n = self.getLength();
    for (unsigned long i = 0;; ++i) {
        bool const otherEnded = other.atEnd() || (other.end - other.pos >= 2 && other.pos[0] == 0xC0 && other.pos[1] == 0x80);
        // When this text ends first, the other is longer unless it has ended too: "ab" against
        // "abc" gives -1.
        if (i == n)
            return otherEnded ? 0 : -1;
        if (otherEnded)
            return 1;
        Char const c = unicode::decodeUtf8(other).first;
        int32_t const x = int32_t(map(self[i])), y = int32_t(map(c));
        // Unlike the String overload, the difference itself is returned: 'a' against 'c' gives -2.
        // It is computed in unsigned arithmetic, so no signed overflow occurs before the
        // conversion.
        if (x != y)
            return int(uint32_t(x) - uint32_t(y));
    }
}

Char same(Char c) { return c; }

}  // namespace

int String::compareTo(String const& other) const {
    return compareChars(chars(), getLength(), other.chars(), other.getLength(), same);
}

int String::compareToIgnoreCase(String const& other) const {
    return compareChars(chars(), getLength(), other.chars(), other.getLength(), fold);
}

int String::compareTo(char const* utf8) const { return compareWithUtf8(*this, utf8, same); }

int String::compareToIgnoreCase(char const* utf8) const { return compareWithUtf8(*this, utf8, fold); }

bool String::operator==(String const& other) const {
    unsigned long const n = getLength();
    if (n != other.getLength())
        return false;
    // Two texts of length zero are equal without either buffer being read; otherwise the Chars are
    // compared as raw memory.
    return n == 0 || std::memcmp(chars(), other.chars(), n * sizeof(Char)) == 0;
}

unsigned long String::indexOf(Char c, unsigned long from) const {
    Char const* data = chars();
    for (unsigned long i = from, n = getLength(); i < n; ++i)
        if (data[i] == c)
            return i;
    return NOT_FOUND;
}

unsigned long String::indexOf(String const& s, unsigned long from) const {
    unsigned long const n = getLength(), m = s.getLength();
    if (n == 0)  // a zero-length buffer is empty text too
        return NOT_FOUND;
    // An empty pattern matches at the start position itself: "abc".indexOf("", 3) is 3, but a
    // start of 4 finds nothing.
    if (m == 0)
        return from <= n ? from : NOT_FOUND;
    if (m > n)
        return NOT_FOUND;
    Char const* data = chars();
    Char const* pattern = s.chars();
    // The last start that still leaves m Chars is n - m; m <= n was checked above, so this cannot
    // wrap.
    for (unsigned long i = from; i <= n - m; ++i)
        if (std::memcmp(data + i, pattern, m * sizeof(Char)) == 0)
            return i;
    return NOT_FOUND;
}

unsigned long String::lastIndexOf(Char c) const {
    Char const* data = chars();
    // Counting i down from the length to 1 and reading i - 1 keeps the unsigned index from going
    // below zero.
    for (unsigned long i = getLength(); i > 0; --i)
        if (data[i - 1] == c)
            return i - 1;
    return NOT_FOUND;
}

namespace {

// Whether the m Chars of b match a at offset, folded when asked to.
bool matchesAt(Char const* a, unsigned long offset, Char const* b, unsigned long m, bool ignoreCase) {
    for (unsigned long i = 0; i < m; ++i) {
        Char const x = a[offset + i], y = b[i];
        if (ignoreCase ? fold(x) != fold(y) : x != y)
            return false;
    }
    return true;
}

// Unlike indexOf, an empty s is found in every text, the empty one included.
bool occurs(String const& text, String const& s, bool ignoreCase) {
    unsigned long const n = text.getLength(), m = s.getLength();
    if (m == 0)
        return true;
    if (m > n)
        return false;
    // These buffers are read only when both texts have at least one Char.
    Char const* a = text.getStringBuffer()->data;
    Char const* b = s.getStringBuffer()->data;
    for (unsigned long i = 0; i <= n - m; ++i)
        if (matchesAt(a, i, b, m, ignoreCase))
            return true;
    return false;
}

// atEnd picks the offset n - m: "file.txt" ends with ".TXT", ignoring case, by comparing from
// offset 4.
bool matchesEdge(String const& text, String const& s, bool atEnd, bool ignoreCase) {
    unsigned long const n = text.getLength(), m = s.getLength();
    if (m == 0)
        return true;
    if (m > n)
        return false;
    return matchesAt(text.getStringBuffer()->data, atEnd ? n - m : 0, s.getStringBuffer()->data, m, ignoreCase);
}

}  // namespace

bool String::contains(String const& s) const { return occurs(*this, s, false); }
bool String::containsIgnoreCase(String const& s) const { return occurs(*this, s, true); }
bool String::startsWith(String const& s) const { return matchesEdge(*this, s, false, false); }
bool String::startsWithIgnoreCase(String const& s) const { return matchesEdge(*this, s, false, true); }
bool String::endsWith(String const& s) const { return matchesEdge(*this, s, true, false); }
bool String::endsWithIgnoreCase(String const& s) const { return matchesEdge(*this, s, true, true); }

// The empty text counts as blank.
bool String::isBlank() const {
    Char const* data = chars();
    for (unsigned long i = 0, n = getLength(); i < n; ++i)
        if (!isBlankChar(data[i]))
            return false;
    return true;
}

// Only the ASCII letters a to z make this false. Digits, punctuation, non-ASCII Chars and the
// empty text all pass, and isLowerCase mirrors this rule.
bool String::isUpperCase() const {
    Char const* data = chars();
    for (unsigned long i = 0, n = getLength(); i < n; ++i)
        if (data[i] >= 'a' && data[i] <= 'z')
            return false;
    return true;
}

bool String::isLowerCase() const {
    Char const* data = chars();
    for (unsigned long i = 0, n = getLength(); i < n; ++i)
        if (data[i] >= 'A' && data[i] <= 'Z')
            return false;
    return true;
}

bool String::isASCII() const {
    Char const* data = chars();
    for (unsigned long i = 0, n = getLength(); i < n; ++i)
        if (data[i] > 127)
            return false;
    return true;
}

// end is clamped to the length, and a begin at or past end gives the empty text:
// "hello".substring(1, 99) is "ello".
String String::substring(unsigned long begin, unsigned long end) const {
    unsigned long const n = getLength();
    if (end == NOT_FOUND || end > n)
        end = n;
    if (begin >= end)
        return String();
    return fromChars(chars() + begin, end - begin);
}

// Pieces are appended to out, which is not cleared first. Empty pieces between adjacent separators
// are kept, but nothing is added after a final separator or for empty text: "a,,b," gives "a", "",
// "b".
void String::separate(std::vector<String>& out, String const& separator, unsigned long start) const {
    unsigned long const n = getLength();
    // An empty separator splits at every position; stepping at least one Char ends the walk.
    unsigned long const step = std::max<unsigned long>(separator.getLength(), 1);
    while (start < n) {
        unsigned long const found = indexOf(separator, start);
        if (found == NOT_FOUND) {
            out.push_back(substring(start, n));
            return;
        }
        out.push_back(substring(start, found));
        start = found + step;
    }
}

// The same rules apply with a single Char as the separator.
void String::separate(std::vector<String>& out, Char separator, unsigned long start) const {
    unsigned long const n = getLength();
    while (start < n) {
        unsigned long const found = indexOf(separator, start);
        if (found == NOT_FOUND) {
            out.push_back(substring(start, n));
            return;
        }
        out.push_back(substring(start, found));
        start = found + 1;
    }
}

String String::replace(Char from, Char to) const {
    // Without an occurrence the String is returned as it is, without a builder.
    if (indexOf(from) == NOT_FOUND)
        return *this;
    StringBuilder builder(*this);
    builder.replace(from, to);
    return String(builder);
}

String String::asLowerCase() const {
    StringBuilder builder(*this);
    builder.toLowerCase();
    return String(builder);
}

String String::asUpperCase() const {
    StringBuilder builder(*this);
    builder.toUpperCase();
    return String(builder);
}

// All five XML special characters become entities, so the result can go into element text or into
// attribute values in either quote style.
String String::asEscapedXmlString() const {
    if (isEmpty())
        return EMPTY;
    StringBuilder builder;
    Char const* data = chars();
    for (unsigned long i = 0, n = getLength(); i < n; ++i) {
        switch (uint32_t(data[i])) {
            case '&': builder.append("&amp;"); break;
            case '<': builder.append("&lt;"); break;
            case '>': builder.append("&gt;"); break;
            case '"': builder.append("&quot;"); break;
            case '\'': builder.append("&apos;"); break;
            default: builder.append(data[i]);
        }
    }
    return String(builder);
}

std::string String::getStdString() const {
    std::string result;
    unsigned long const n = getLength();
    result.reserve(n);
    StdStringSink sink{result};
    Char const* data = chars();
    for (unsigned long i = 0; i < n; ++i)
        unicode::encodeUtf8(data[i], sink);
    return result;
}

std::u16string String::getUTF16String(TextEncoding const* encoding) const {
    std::string bytes;
    StdStringOutputStream out(&bytes);
    out.allocatedOnStack();  // an encoding that holds the stream in a SmartPtr must not free it
    encoding->writeString(*this, &out);
    // The encoded bytes are copied two at a time in the encoding's byte order, not converted to
    // host order, and an odd trailing byte is dropped.
    std::u16string result(bytes.size() / 2, u'\0');
    std::memcpy(result.data(), bytes.data(), result.size() * 2);
    return result;
}

std::u16string String::getUTF16LEString() const { return getUTF16String(TextEncoding::getUTF16LE()); }

std::u16string String::getUTF16BEString() const { return getUTF16String(TextEncoding::getUTF16BE()); }

// Writes whole encoded characters while they fit, then the encoded Char 0. Example in UTF-8 with
// capacity 4 and "aé b": 'a' and 'é' fill 3 bytes, ' ' does not fit, and the zero goes at offset
// 3.
void String::copyBytes(unsigned char* target, unsigned int capacity, TextEncoding const* encoding) const {
    if (!encoding)
        encoding = TextEncoding::getUTF8();
    std::string encoded;
    StdStringOutputStream out(&encoded);
    out.allocatedOnStack();  // an encoding that holds the stream in a SmartPtr must not free it
    encoding->encodeChar(Char(0), &out);
    // The terminator is the encoding's own zero, so it takes two bytes in UTF-16.
    std::string const terminator = encoded;
    // When the buffer cannot hold even the terminator, nothing is written.
    if (capacity < terminator.size())
        return;
    uint64_t const room = capacity - terminator.size();
    uint64_t used = 0;
    Char const* data = chars();
    for (unsigned long i = 0, n = getLength(); i < n; ++i) {
        encoded.clear();
        encoding->encodeChar(data[i], &out);
        // used never exceeds room, so room - used cannot wrap.
        if (encoded.size() > room - used)
            break;
        std::memcpy(target + used, encoded.data(), encoded.size());
        used += encoded.size();
    }
    std::memcpy(target + used, terminator.data(), terminator.size());
}

void String::copyUTF16(unsigned short* target, unsigned int capacityUnits) const { copyUTF16LE(target, capacityUnits); }

void String::copyUTF16LE(unsigned short* target, unsigned int capacityUnits) const {
    // Doubling in 64 bits cannot overflow, and the clamp to 0xFFFFFFFE keeps an even byte count
    // that fits the unsigned parameter.
    copyBytes(reinterpret_cast<unsigned char*>(target), unsigned(std::min<uint64_t>(2ull * capacityUnits, 0xFFFFFFFEu)),
              TextEncoding::getUTF16LE());
}

void String::copyUTF16BE(unsigned short* target, unsigned int capacityUnits) const {
    copyBytes(reinterpret_cast<unsigned char*>(target), unsigned(std::min<uint64_t>(2ull * capacityUnits, 0xFFFFFFFEu)),
              TextEncoding::getUTF16BE());
}

int32_t String::asInt32(int radix) const {
    bool negative;
    uint32_t const value = parseInteger<uint32_t>(*this, radix, negative);
    // Negating in unsigned arithmetic before the cast turns "-2147483648" into INT32_MIN without
    // signed overflow.
    return int32_t(negative ? 0u - value : value);
}

uint32_t String::asUInt32(int radix) const {
    bool negative;
    uint32_t const value = parseInteger<uint32_t>(*this, radix, negative);
    // Any odd number of '-' signs throws, even in "-0".
    if (negative)
        throw NumberFormatException(*this);
    return value;
}

int64_t String::asInt64(int radix) const {
    bool negative;
    uint64_t const value = parseInteger<uint64_t>(*this, radix, negative);
    return int64_t(negative ? 0u - value : value);
}

uint64_t String::asUInt64(int radix) const {
    bool negative;
    uint64_t const value = parseInteger<uint64_t>(*this, radix, negative);
    if (negative)
        throw NumberFormatException(*this);
    return value;
}

// Parsed in the C locale: inside a JVM started with a German locale strtod would stop at the dot.
double String::asDouble() const { return strtod_l(getStdString().c_str(), nullptr, cLocale()); }

float String::asFloat() const { return float(asDouble()); }

}  // namespace base::core
