/*
 * Builds mutable text as Chars, first in an inline array and then in malloc'd storage held by
 * mHeapData once the text outgrows it. count is the length and capacity the number of slots, and
 * each change writes a zero Char at data[count]. Writes go through makeRoom, which calls grow when
 * count + k + 1 exceeds capacity; a write whose makeRoom fails is skipped. Encoded input goes
 * through appendDecoded, which decodes straight into the buffer when it can and otherwise through
 * a stream. Numbers, booleans, addresses and argument lists are formatted as ASCII and copied in
 * by appendAscii.
 */
#include "base/core/StringBuilder.h"

#include "base/core/Object.h"
#include "base/core/StringBuffer.h"
#include "base/core/TextEncoding.h"
#include "base/core/UUID.h"
#include "AssertionSite.h"
#include "MemoryDecoding.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace base::core {

namespace {

// Indexed by digit value, so 11 gives 'B'; shared by appendDigits and appendHexDigits.
char const DIGITS[] = "0123456789ABCDEF";

// The radixes whose digits DIGITS covers; the number overloads add nothing for any other radix.
bool isSupportedRadix(int radix) { return radix == 2 || radix == 8 || radix == 10 || radix == 16; }

// The input must be zero-terminated; the zero itself is not counted.
uint64_t zeroTerminatedLength(unsigned int const* chars) {
    uint64_t n = 0;
    while (chars[n] != 0)
        ++n;
    return n;
}

// The UTF-16 callers double this unit count to get a byte count.
uint64_t zeroTerminatedLength(unsigned short const* units) {
    uint64_t n = 0;
    while (units[n] != 0)
        ++n;
    return n;
}

// Largest capacity the 32-bit field can hold; the text itself is limited to one Char less.
constexpr int64_t MAX_CAPACITY = std::numeric_limits<int32_t>::max();

}  // namespace

// Chars taken from the builder's own storage (appending or inserting a part of the text itself)
// would be freed by a growth and shifted by an insert before they are copied.
bool StringBuilder::ownsChars(Char const* chars) const {
    auto const address = reinterpret_cast<uintptr_t>(chars);
    auto const begin = reinterpret_cast<uintptr_t>(getConstBuffer());
    // The test covers the whole capacity, not just count, so a pointer into the unused tail also
    // counts as owned.
    return address >= begin && address < begin + uintptr_t(capacity) * sizeof(Char);
}

// Starts in the inline array with no heap storage and length zero; zeroing the array leaves the
// empty text terminated.
StringBuilder::StringBuilder() : mHeapData(nullptr), count(0), capacity(INLINE_CAPACITY) {
    // Hiding the constant size makes the compiler call the C library's vector memset, several times
    // faster for these 512 bytes than the inline string instruction it emits otherwise; every
    // builder pays this.
    std::size_t size = sizeof(inlineData);
    __asm__("" : "+r"(size));
    std::memset(static_cast<void*>(inlineData), 0, size);
}

// strlen gives the byte count, which is at least the number of Chars UTF-8 decodes to, so long
// input is sized with one growth before decoding.
StringBuilder::StringBuilder(char const* utf8) : StringBuilder() {
    uint64_t const n = std::strlen(utf8);
    if (n > uint64_t(INLINE_CAPACITY))
        makeRoom(n);
    append(utf8);
}

StringBuilder::StringBuilder(unsigned short const* utf16le) : StringBuilder() {
    uint64_t const n = zeroTerminatedLength(utf16le);
    if (n > uint64_t(INLINE_CAPACITY))
        makeRoom(n);
    append(utf16le);
}

StringBuilder::StringBuilder(unsigned int const* utf32) : StringBuilder() {
    uint64_t const n = zeroTerminatedLength(utf32);
    if (n > uint64_t(INLINE_CAPACITY))
        makeRoom(n);
    // The length is clamped to what int can hold; text that long is then refused by makeRoom,
    // because grow gets -1.
    append(utf32, int(std::min<uint64_t>(n, uint64_t(MAX_CAPACITY))));
}

StringBuilder::StringBuilder(String const& text) : StringBuilder() {
    if (text.getLength() > uint64_t(INLINE_CAPACITY))
        makeRoom(text.getLength());
    append(text);
}

// Only heap storage is freed; the inline array is part of the object.
StringBuilder::~StringBuilder() {
    if (mHeapData)
        std::free(mHeapData);
}

void StringBuilder::grow(int needed) {
    // 64-bit arithmetic: the new storage always holds the needed text and its terminator, or the
    // growth fails and the old storage stays.
    int64_t newCapacity = std::max<int64_t>(2 * int64_t(needed), 4 * int64_t(capacity));
    // Example: capacity 300 and needed 700 give max(1400, 1200) = 1400 slots; the result is then
    // capped at MAX_CAPACITY.
    newCapacity = std::min(newCapacity, MAX_CAPACITY);
    Char* newData = nullptr;
    // Callers pass -1 when the text would pass the 32-bit limit. That case, and a capped capacity
    // too small for needed + 1, leave newData null.
    if (needed >= 0 && newCapacity >= int64_t(needed) + 1) {
        std::size_t const bytes = std::size_t(newCapacity) * sizeof(Char);
        if (mHeapData) {
            newData = static_cast<Char*>(std::realloc(mHeapData, bytes));
        } else {
            newData = static_cast<Char*>(std::malloc(bytes));
            // Leaving the inline array copies all of it once; later growths rely on realloc to
            // keep the contents.
            if (newData)
                std::memcpy(static_cast<void*>(newData), inlineData, sizeof(inlineData));
        }
    }
    if (!newData) {
        static bool siteIgnored = false;
        // A failure is reported through assertAt and leaves mHeapData and capacity as they were,
        // so makeRoom's second check returns false.
        assertAt(false, siteIgnored, "mHeapData", "StringBuilder::grow() failed at realloc()",
                 "void base::core::StringBuilder::grow(int)", "base-cpp/core/src/main/cpp/String", 1843);
        return;
    }
    mHeapData = newData;
    capacity = int32_t(newCapacity);
}

void StringBuilder::reserve(unsigned long needed) {
    // Requests that fit the inline array or the current capacity do nothing; otherwise grow gives
    // at least needed + 1 slots.
    if (needed > uint64_t(INLINE_CAPACITY) && uint64_t(capacity) < needed)
        grow(needed >= uint64_t(MAX_CAPACITY) ? -1 : int(needed));
}

bool StringBuilder::makeRoom(uint64_t k) {
    uint64_t const needed = uint64_t(count) + k;
    // One slot past the text is kept for the terminator. Example: count 10, k 5 and capacity 16
    // give needed 15, and 16 >= 16, so nothing grows.
    if (uint64_t(capacity) >= needed + 1)
        return true;
    // The same test is repeated after grow; false tells the caller not to write.
    grow(needed >= uint64_t(MAX_CAPACITY) ? -1 : int(needed));
    return uint64_t(capacity) >= needed + 1;
}

unsigned long StringBuilder::indexOf(Char c, unsigned long from) const {
    Char const* data = getConstBuffer();
    // A from at or past count skips the loop and returns String::NOT_FOUND.
    for (unsigned long i = from; i < count; ++i)
        if (data[i] == c)
            return i;
    return String::NOT_FOUND;
}

unsigned long StringBuilder::lastIndexOf(Char c) const {
    Char const* data = getConstBuffer();
    // Counting i down to 1 and reading i - 1 keeps the unsigned index from wrapping below zero.
    for (unsigned long i = count; i > 0; --i)
        if (data[i - 1] == c)
            return i - 1;
    return String::NOT_FOUND;
}

StringBuilder& StringBuilder::append(Char c) {
    if (makeRoom(1)) {
        Char* data = getBuffer();
        // The Char takes the terminator's slot, and the terminator moves one slot further.
        data[count++] = c;
        data[count] = Char(0);
    }
    return *this;
}

StringBuilder& StringBuilder::append(Char c, int n) {
    if (n > 0 && makeRoom(uint64_t(n))) {
        Char* data = getBuffer();
        std::fill(data + count, data + count + n, c);
        count += uint32_t(n);
        data[count] = Char(0);
    }
    return *this;
}

StringBuilder& StringBuilder::append(Char const* chars, int n) {
    // A source inside the builder is copied out first, because makeRoom may realloc the storage it
    // points into; the recursive call then takes the ordinary path with the copy.
    if (n > 0 && ownsChars(chars)) {
        std::vector<Char> const copy(chars, chars + n);
        return append(copy.data(), n);
    }
    if (n > 0 && makeRoom(uint64_t(n))) {
        Char* data = getBuffer();
        std::memmove(static_cast<void*>(data + count), chars, std::size_t(n) * sizeof(Char));
        count += uint32_t(n);
        data[count] = Char(0);
    }
    return *this;
}

StringBuilder& StringBuilder::append(unsigned int const* chars, int n) {
    // The 32-bit values are taken as Chars as they stand, without any decoding.
    return append(reinterpret_cast<Char const*>(chars), n);
}

StringBuilder& StringBuilder::append(unsigned int const* chars) {
    uint64_t const n = zeroTerminatedLength(chars);
    return append(chars, int(std::min<uint64_t>(n, uint64_t(MAX_CAPACITY))));
}

StringBuilder& StringBuilder::append(String const& text) {
    // Empty text appends nothing; otherwise the Chars of its StringBuffer are copied.
    if (!text.isEmpty())
        append(text.getStringBuffer());
    return *this;
}

StringBuilder& StringBuilder::append(SmartPtr<StringBuffer> const& buffer) {
    // lengthPlusOne counts the terminator, so 1 means empty and lengthPlusOne - 1 Chars are
    // copied.
    if (buffer && buffer->lengthPlusOne > 1)
        append(buffer->data, buffer->lengthPlusOne - 1);
    return *this;
}

StringBuilder& StringBuilder::append(char const* utf8) {
    return appendDecoded(utf8, std::strlen(utf8), TextEncoding::getUTF8());
}

// Native code page text is handled exactly as UTF-8.
StringBuilder& StringBuilder::appendNativeCodePage(char const* text) { return append(text); }

StringBuilder& StringBuilder::append(char const* utf8, int byteCount) {
    return append(utf8, byteCount, TextEncoding::getUTF8());
}

StringBuilder& StringBuilder::append(std::string const& utf8) { return append(utf8.c_str()); }

StringBuilder& StringBuilder::append(unsigned short const* utf16le) {
    uint64_t const units = zeroTerminatedLength(utf16le);
    // The decoder takes bytes, so the unit count is doubled: 5 units give 10 bytes.
    return appendDecoded(utf16le, 2 * units, TextEncoding::getUTF16LE());
}

StringBuilder& StringBuilder::append(unsigned short const* utf16le, int unitCount) {
    if (unitCount <= 0)
        return *this;
    return appendDecoded(utf16le, 2 * uint64_t(unitCount), TextEncoding::getUTF16LE());
}

StringBuilder& StringBuilder::append(void const* bytes, int byteCount, TextEncoding const* encoding) {
    if (byteCount <= 0)
        return *this;
    return appendDecoded(bytes, uint64_t(byteCount), encoding);
}

StringBuilder& StringBuilder::appendDecoded(void const* bytes, uint64_t byteCount, TextEncoding const* encoding) {
    // byteCount divided by the encoding's smallest char size bounds the decoded length: 10
    // UTF-16LE bytes at 2 bytes each make room for 5 Chars. makeRoom runs before the zero check,
    // and for 0 bytes it asks for no room.
    bool const roomForAll = makeRoom(byteCount / uint64_t(encoding->getMinBytesPerChar()));
    if (byteCount == 0)
        return *this;
    if (roomForAll) {
        // Every step of these encodings yields at most one Char per minimum-size unit, so the
        // room made above holds the whole result.
        Char* data = getBuffer();
        uint64_t produced = 0;
        try {
            // On success, produced Chars were written from data + count; count takes them and the
            // terminator follows.
            if (decodeFromMemory(bytes, byteCount, encoding, data + count, produced)) {
                count += uint32_t(produced);
                data[count] = Char(0);
                return *this;
            }
        } catch (...) {
            // When the decoder throws, the Chars it produced before the exception stay in the text
            // and are terminated before rethrowing.
            count += uint32_t(produced);
            data[count] = Char(0);
            throw;
        }
    }
    // Reached when room could not be made or decodeFromMemory returned false; count has not moved,
    // so the stream appends at the same position.
    decodeThroughStream(bytes, byteCount, encoding, *this);
    return *this;
}

StringBuilder& StringBuilder::append(bool value) {
    if (value)
        appendAscii("true", 4);
    else
        appendAscii("false", 5);
    return *this;
}

StringBuilder& StringBuilder::operator+(decltype(nullptr)) {
    appendAscii("nullptr", 7);
    return *this;
}

StringBuilder& StringBuilder::append(Object const* object) {
    if (!object) {
        // A null Object appends "null"; any other appends its asString text.
        appendAscii("null", 4);
        return *this;
    }
    return append(object->asString());
}

StringBuilder& StringBuilder::operator+(UUID const& uuid) { return append(uuid.asString()); }

// Each byte is widened to a Char without decoding, so text is expected to be ASCII; if makeRoom
// fails nothing is written.
void StringBuilder::appendAscii(char const* text, uint64_t n) {
    if (!makeRoom(n))
        return;
    Char* data = getBuffer() + count;
    for (uint64_t i = 0; i < n; ++i)
        data[i] = Char(uint8_t(text[i]));
    count += uint32_t(n);
    // data starts at the old count, so data[n] is the slot just past the new end.
    data[n] = Char(0);
}

template <class Unsigned>
void StringBuilder::appendDigits(Unsigned magnitude, unsigned radix) {
    // 64 slots hold a 64-bit value in radix 2, the longest case.
    char digits[64];
    int n = 0;
    // Digits fill the array from its end, least significant first, and the do-while writes "0" for
    // zero. Example: 255 in radix 16 gives 15 'F', then 15 'F', so "FF".
    do {
        digits[63 - n++] = DIGITS[magnitude % radix];
        magnitude /= radix;
    } while (magnitude != 0);
    appendAscii(digits + 64 - n, uint64_t(n));
}

template <class Signed>
StringBuilder& StringBuilder::appendSigned(Signed value, int radix) {
    // An unsupported radix appends nothing, not even the sign.
    if (!isSupportedRadix(radix))
        return *this;
    using Unsigned = std::make_unsigned_t<Signed>;
    // Example for int -2147483648: 0u - 0x80000000u = 0x80000000, so the output is "-2147483648".
    if (value < 0) {
        append(Char('-'));
        // Negating in the unsigned type is exact for the most negative value too.
        appendDigits(Unsigned(Unsigned(0) - Unsigned(value)), unsigned(radix));
    } else {
        appendDigits(Unsigned(value), unsigned(radix));
    }
    return *this;
}

StringBuilder& StringBuilder::append(int value, int radix) { return appendSigned(value, radix); }

StringBuilder& StringBuilder::append(long value, int radix) { return appendSigned(value, radix); }

StringBuilder& StringBuilder::append(unsigned int value, int radix) {
    // The unsigned overloads have no sign, so they go straight to appendDigits.
    if (isSupportedRadix(radix))
        appendDigits(value, unsigned(radix));
    return *this;
}

StringBuilder& StringBuilder::append(unsigned long value, int radix) {
    if (isSupportedRadix(radix))
        appendDigits(value, unsigned(radix));
    return *this;
}

StringBuilder& StringBuilder::append(float value) { return appendFloating(double(value)); }

StringBuilder& StringBuilder::append(double value) { return appendFloating(value); }

// The text of "%g" in the C locale, whatever the process locale is: a JVM started with a German
// locale must still write "0.5". std::to_chars with general format and precision 6 is exactly that.
StringBuilder& StringBuilder::appendFloating(double value) {
    char text[64];
    auto const result = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 6);
    uint64_t const n = uint64_t(result.ptr - text);
    // Two extra slots hold a possible ".0" suffix.
    if (!makeRoom(n + 2))
        return *this;
    Char* data = getBuffer() + count;
    bool hasPoint = false;
    for (uint64_t i = 0; i < n; ++i) {
        hasPoint |= text[i] == '.';
        data[i] = Char(uint8_t(text[i]));
    }
    uint64_t length = n;
    // Output without a point gets ".0": 3.0 prints "3" and becomes "3.0", while 0.5 stays "0.5".
    if (!hasPoint) {
        data[length++] = Char('.');
        data[length++] = Char('0');
    }
    data[length] = Char(0);
    count += uint32_t(length);
    return *this;
}

StringBuilder& StringBuilder::appendHexDigits(uint64_t value, int digitCount) {
    char digits[16];
    // Fixed width, filled from the last digit back, one low nibble at a time, so leading zeros
    // appear and higher nibbles are dropped: 0x1F with 4 digits gives "001F". Callers pass at most
    // 16, the size of digits.
    for (int i = digitCount - 1; i >= 0; --i) {
        digits[i] = DIGITS[value & 0xF];
        value >>= 4;
    }
    appendAscii(digits, uint64_t(digitCount));
    return *this;
}

// The default of 8 bytes prints 16 hex digits.
StringBuilder& StringBuilder::appendHexAddress(void const* address) { return appendHexAddress(address, 8); }

StringBuilder& StringBuilder::appendHexAddress(void const* address, int byteCount) {
    appendAscii("0x", 2);
    if (byteCount <= 0)
        return *this;
    // Clamped to 8 bytes at two digits each; byteCount 4 prints the low 32 bits as 8 digits.
    byteCount = std::min(byteCount, 8);
    return appendHexDigits(uint64_t(reinterpret_cast<uintptr_t>(address)), 2 * byteCount);
}

StringBuilder& StringBuilder::appendHexInt32(int value) {
    appendAscii("0x", 2);
    // The uint32_t cast prints negatives in two's complement: -1 gives "0xFFFFFFFF".
    return appendHexDigits(uint32_t(value), 8);
}

StringBuilder& StringBuilder::appendLine() { return append(Char('\n')); }

StringBuilder& StringBuilder::appendLine(String const& text) { return append(text).append(Char('\n')); }

StringBuilder& StringBuilder::appendArgumentName(char const* name) {
    // ", " is added unless the text is empty or ends with '(', so the first argument after "f("
    // gets no separator.
    if (count != 0 && getConstBuffer()[count - 1] != Char('('))
        appendAscii(", ", 2);
    // One leading underscore is dropped: "f(" followed by "_x" gives "f(x: ".
    append(name[0] == '_' ? name + 1 : name);
    appendAscii(": ", 2);
    return *this;
}

StringBuilder& StringBuilder::appendArgument(char const* name, String const& value) {
    appendArgumentName(name);
    return append(Char('"')).append(value).append(Char('"'));
}

StringBuilder& StringBuilder::appendArgument(char const* name, unsigned int value) {
    appendArgumentName(name);
    append(value, 10);
    appendAscii(" ", 1);
    // Writes the value in decimal and then in hex: 10 gives "10 0x0000000A".
    return appendHexInt32(int(value));
}

StringBuilder& StringBuilder::appendArgument(char const* name, int value) {
    appendArgumentName(name);
    append(value, 10);
    appendAscii(" ", 1);
    return appendHexInt32(value);
}

StringBuilder& StringBuilder::appendArgument(char const* name, long value) {
    appendArgumentName(name);
    append(value, 10);
    appendAscii(" ", 1);
    // The long is written in decimal and then as a 16-digit hex value through appendHexAddress.
    return appendHexAddress(reinterpret_cast<void const*>(value));
}

StringBuilder& StringBuilder::appendArgument(char const* name, bool value) {
    appendArgumentName(name);
    return append(value);
}

StringBuilder& StringBuilder::appendArgument(char const* name, double value) {
    appendArgumentName(name);
    return append(value);
}

StringBuilder& StringBuilder::operator=(String const& text) {
    // The assignments reset the length and append, keeping storage that has already grown.
    clear();
    return append(text);
}

StringBuilder& StringBuilder::operator=(char const* utf8) {
    clear();
    return append(utf8);
}

StringBuilder& StringBuilder::operator=(std::string const& utf8) {
    clear();
    return append(utf8);
}

void StringBuilder::clear() {
    count = 0;
    // Capacity and heap storage stay as they are; only the terminator moves to slot 0.
    getBuffer()[0] = Char(0);
}

// c is a local, not part of the builder, so the ownsChars copy is not needed.
void StringBuilder::insert(unsigned int pos, Char c) { insert(pos, &c, 1); }

void StringBuilder::insert(unsigned int pos, Char const* chars, int n) {
    // pos == count inserts at the end; n <= 0 or pos past count does nothing.
    if (n <= 0 || pos > count)
        return;
    // The same reason as in append: a source inside the builder is copied out before makeRoom can
    // move the storage.
    if (ownsChars(chars)) {
        std::vector<Char> const copy(chars, chars + n);
        insert(pos, copy.data(), n);
        return;
    }
    if (!makeRoom(uint64_t(n)))
        return;
    Char* data = getBuffer();
    // The tail is shifted right by n first (overlapping, hence memmove), then the new Chars fill
    // the gap: "abc" with "XY" at 1 becomes "aXYbc".
    std::memmove(static_cast<void*>(data + pos + n), data + pos, std::size_t(count - pos) * sizeof(Char));
    std::memcpy(static_cast<void*>(data + pos), chars, std::size_t(n) * sizeof(Char));
    count += uint32_t(n);
    data[count] = Char(0);
}

void StringBuilder::deleteFrom(unsigned long i) {
    // Only shortens; an i at or past count leaves the text as it is.
    if (i < count) {
        count = uint32_t(i);
        setTerminatingZero();
    }
}

void StringBuilder::setLength(int n) {
    // A negative n or one longer than count is ignored; storage is never released.
    if (n >= 0 && uint32_t(n) <= count) {
        count = uint32_t(n);
        setTerminatingZero();
    }
}

void StringBuilder::replace(Char from, Char to) {
    Char* data = getBuffer();
    for (uint32_t i = 0; i < count; ++i)
        if (data[i] == from)
            data[i] = to;
}

void StringBuilder::toLowerCase() {
    Char* data = getBuffer();
    // ASCII letters only, which differ by 32 between cases; all other Chars are left unchanged.
    for (uint32_t i = 0; i < count; ++i)
        if (data[i] >= 'A' && data[i] <= 'Z')
            data[i] = Char(data[i] + 32);
}

void StringBuilder::toUpperCase() {
    // The reverse of toLowerCase: subtracting 32 maps 'a'..'z' to 'A'..'Z'.
    Char* data = getBuffer();
    for (uint32_t i = 0; i < count; ++i)
        if (data[i] >= 'a' && data[i] <= 'z')
            data[i] = Char(data[i] - 32);
}

}  // namespace base::core
