/*
 * Represents text as a shared, immutable StringBuffer of 32-bit Chars held by one SmartPtr, so
 * copying a String only adds a reference count and empty text is just a null pointer. Constructors
 * turn UTF-8, UTF-16LE, UTF-32, wide strings or bytes in any TextEncoding into such a buffer, and
 * the get and copy methods turn it back. Searches report failure as NOT_FOUND. The ordering
 * operators are written on compareTo, so they share its order.
 */
#pragma once

#include "base/core/Char.h"
#include "base/core/SmartPtr.h"
#include "base/core/StringBuffer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base::core {

class StringBuilder;
class TextEncoding;

// Immutable text of 32-bit code points, shared by reference through a StringBuffer. The empty text
// has no buffer. The layout is exactly one SmartPtr and is shared with plug-ins.
class String {
public:
    // Result of every search that finds nothing (2^31 - 1).
    static constexpr unsigned long NOT_FOUND = 0x7FFFFFFF;
    static String const EMPTY;

    constexpr String() = default;
    String(String const& other) = default;
    String(String&& other) noexcept = default;
    String& operator=(String const& other) = default;
    String& operator=(String&& other) noexcept = default;
    explicit String(StringBuffer const* buffer);
    String(Char* chars, unsigned long count);
    String(std::vector<Char> const& chars);
    String(unsigned int const* utf32);
    String(std::wstring const& text);
    String(char const* utf8);
    String(char const* utf8, int byteCount);
    String(std::string_view const& utf8);
    String(std::string const& utf8);
    String(char const* text, TextEncoding const* encoding);
    String(void const* bytes, int byteCount, TextEncoding const* encoding);
    String(unsigned short const* utf16le);
    String(unsigned short const* utf16le, int unitCount);
    // Each byte's value as decimal digits, run together: {1, 23} gives "123".
    String(std::vector<unsigned char> const& bytes);
    String(StringBuilder const& builder);

    static String createFromNativeCodePage(char const* text);
    void assign(StringBuffer* buffer);

    static String fromInt(int value, int radix);
    static String fromBool(bool value);
    static String fromFloat(float value);
    static String fromDouble(double value);

    // Tests only for a missing buffer, which relies on the rule that empty text never carries a
    // buffer.
    bool isEmpty() const { return !mBuffer; }
    // lengthPlusOne counts the terminating zero: a buffer holding "ab" stores 3, giving 2; with no
    // buffer the length is 0.
    unsigned long getLength() const { return mBuffer ? static_cast<unsigned long>(mBuffer->lengthPlusOne - 1) : 0; }
    Char getCharAt(unsigned long i) const {
        // Empty text and NOT_FOUND both give Char 0, so a failed search result can be passed
        // straight in; any other index is read without a bounds check and must be below
        // getLength().
        if (!mBuffer || i == NOT_FOUND)
            return Char(0);
        return mBuffer->data[i];
    }
    Char operator[](unsigned long i) const { return getCharAt(i); }
    SmartPtr<StringBuffer> const& getStringBuffer() const { return mBuffer; }
    uint64_t hash() const;

    int compareTo(String const& other) const;
    int compareToIgnoreCase(String const& other) const;
    int compareTo(char const* utf8) const;
    int compareToIgnoreCase(char const* utf8) const;
    bool operator==(String const& other) const;
    bool operator!=(String const& other) const { return !(*this == other); }
    // These follow the sign of compareTo, while equality with another String goes through its own
    // operator==.
    bool operator<(String const& other) const { return compareTo(other) < 0; }
    bool operator<=(String const& other) const { return compareTo(other) <= 0; }
    bool operator>(String const& other) const { return compareTo(other) > 0; }
    bool operator>=(String const& other) const { return compareTo(other) >= 0; }
    bool operator==(char const* other) const { return compareTo(other) == 0; }
    bool operator!=(char const* other) const { return compareTo(other) != 0; }
    bool operator<(char const* other) const { return compareTo(other) < 0; }
    bool operator<=(char const* other) const { return compareTo(other) <= 0; }
    bool operator>(char const* other) const { return compareTo(other) > 0; }
    bool operator>=(char const* other) const { return compareTo(other) >= 0; }

    unsigned long indexOf(Char c, unsigned long from = 0) const;
    unsigned long indexOf(String const& s, unsigned long from = 0) const;
    unsigned long lastIndexOf(Char c) const;
    bool contains(String const& s) const;
    bool containsIgnoreCase(String const& s) const;
    bool startsWith(String const& s) const;
    bool startsWithIgnoreCase(String const& s) const;
    bool endsWith(String const& s) const;
    bool endsWithIgnoreCase(String const& s) const;
    bool isBlank() const;
    bool isUpperCase() const;
    bool isLowerCase() const;
    bool isASCII() const;

    String substring(unsigned long begin, unsigned long end = NOT_FOUND) const;
    void separate(std::vector<String>& out, String const& separator, unsigned long start = 0) const;
    void separate(std::vector<String>& out, Char separator, unsigned long start = 0) const;
    String replace(Char from, Char to) const;
    String asLowerCase() const;
    String asUpperCase() const;
    String asEscapedXmlString() const;

    std::string getStdString() const;
    std::u16string getUTF16String(TextEncoding const* encoding) const;
    std::u16string getUTF16LEString() const;
    std::u16string getUTF16BEString() const;
    void copyBytes(unsigned char* target, unsigned int capacity, TextEncoding const* encoding) const;
    void copyUTF16(unsigned short* target, unsigned int capacityUnits) const;
    void copyUTF16LE(unsigned short* target, unsigned int capacityUnits) const;
    void copyUTF16BE(unsigned short* target, unsigned int capacityUnits) const;

    int32_t asInt32(int radix = 10) const;
    uint32_t asUInt32(int radix = 10) const;
    int64_t asInt64(int radix = 10) const;
    uint64_t asUInt64(int radix = 10) const;
    double asDouble() const;
    float asFloat() const;

private:
    friend struct LayoutProbe;
    // Null for empty text, so a helper using it must handle a count of 0 without dereferencing.
    Char const* chars() const { return mBuffer ? mBuffer->data : nullptr; }
    static String fromChars(Char const* chars, uint64_t count);

    // The only data member; adding another would change the layout that plug-ins rely on.
    SmartPtr<StringBuffer> mBuffer;
};

}  // namespace base::core
