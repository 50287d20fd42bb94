/*
 * Assembles text as Chars in the inline array or, when mHeapData is set, in a heap block;
 * getBuffer and getConstBuffer choose between the two, so a buffer pointer must be fetched again
 * after any call that may grow the storage. count is the used length and capacity the size of the
 * current storage, which always leaves one Char for the terminating zero. The append overloads
 * convert numbers, encoded bytes, objects and addresses into Chars and return the builder, so
 * calls chain; operator+ is the same chain in operator form.
 */
#pragma once

#include "base/core/Char.h"
#include "base/core/SmartPtr.h"
#include "base/core/String.h"

#include <cstdint>
#include <string>

namespace base::core {

class Object;
class StringBuffer;
class TextEncoding;
class UUID;

// The mutable text buffer in which all text is assembled. Its first 128 Chars live inside the
// object, so short texts never touch the heap. The layout is shared with plug-ins.
class StringBuilder {
public:
    // Also the capacity available before any heap storage is needed.
    static constexpr int32_t INLINE_CAPACITY = 128;

    StringBuilder();
    StringBuilder(char const* utf8);
    StringBuilder(unsigned short const* utf16le);
    StringBuilder(unsigned int const* utf32);
    StringBuilder(String const& text);
    ~StringBuilder();
    StringBuilder(StringBuilder const&) = delete;
    StringBuilder& operator=(StringBuilder const&) = delete;

    void grow(int needed);
    // The +1 keeps room for the terminating zero, and widening to int64_t stops needed + 1 from
    // overflowing at the largest int. With capacity 128, needed 127 fits (128 < 128 is false),
    // while needed 128 asks to grow.
    bool hasToGrow(int needed) const { return capacity < static_cast<int64_t>(needed) + 1; }
    void reserve(unsigned long needed);

    unsigned long getLength() const { return count; }
    unsigned long size() const { return count; }
    // One more than count, since setTerminatingZero writes at index count.
    unsigned long sizeIncludingTerminatingZero() const { return static_cast<unsigned long>(count) + 1; }
    bool isEmpty() const { return count == 0; }
    Char getCharAt(unsigned long i) const { return getConstBuffer()[i]; }
    // A set mHeapData always wins over the inline array, so the returned pointer may change after
    // any call that grows the storage.
    Char* getBuffer() { return mHeapData ? mHeapData : inlineData; }
    Char const* getConstBuffer() const { return mHeapData ? mHeapData : inlineData; }
    unsigned long indexOf(Char c, unsigned long from = 0) const;
    unsigned long lastIndexOf(Char c) const;

    StringBuilder& append(Char c);
    StringBuilder& append(Char c, int n);
    StringBuilder& append(Char const* chars, int n);
    StringBuilder& append(unsigned int const* chars, int n);
    StringBuilder& append(unsigned int const* chars);
    StringBuilder& append(String const& text);
    StringBuilder& append(SmartPtr<StringBuffer> const& buffer);
    StringBuilder& append(char const* utf8);
    StringBuilder& appendNativeCodePage(char const* text);
    StringBuilder& append(char const* utf8, int byteCount);
    StringBuilder& append(std::string const& utf8);
    StringBuilder& append(unsigned short const* utf16le);
    StringBuilder& append(unsigned short const* utf16le, int unitCount);
    StringBuilder& append(void const* bytes, int byteCount, TextEncoding const* encoding);
    StringBuilder& append(bool value);
    StringBuilder& append(Object const* object);
    StringBuilder& append(int value, int radix);
    StringBuilder& append(unsigned int value, int radix);
    StringBuilder& append(long value, int radix);
    StringBuilder& append(unsigned long value, int radix);
    StringBuilder& append(float value);
    StringBuilder& append(double value);
    StringBuilder& appendHexAddress(void const* address);
    StringBuilder& appendHexAddress(void const* address, int byteCount);
    StringBuilder& appendHexInt32(int value);
    StringBuilder& appendLine();
    StringBuilder& appendLine(String const& text);

    // Each operator+ returns this builder itself rather than a new one, so b + "x" modifies b and
    // a chain such as b + "a" + 1 appends in order.
    StringBuilder& operator+(Char c) { return append(c); }
    StringBuilder& operator+(unsigned int const* chars) { return append(chars); }
    StringBuilder& operator+(String const& text) { return append(text); }
    StringBuilder& operator+(char const* utf8) { return append(utf8); }
    StringBuilder& operator+(std::string const& utf8) { return append(utf8); }
    StringBuilder& operator+(unsigned short const* utf16le) { return append(utf16le); }
    StringBuilder& operator+(bool value) { return append(value); }
    // Without this overload, b + nullptr would be ambiguous, because nullptr converts equally well
    // to each of the pointer parameter types here.
    StringBuilder& operator+(decltype(nullptr));
    StringBuilder& operator+(Object const* object) { return append(object); }
    StringBuilder& operator+(UUID const& uuid);
    // Integers appended through operator+ are always decimal; another radix needs append(value,
    // radix).
    StringBuilder& operator+(int value) { return append(value, 10); }
    StringBuilder& operator+(unsigned int value) { return append(value, 10); }
    StringBuilder& operator+(long value) { return append(value, 10); }
    StringBuilder& operator+(unsigned long value) { return append(value, 10); }
    StringBuilder& operator+(float value) { return append(value); }
    StringBuilder& operator+(double value) { return append(value); }
    // Pointer types with no closer overload land here, so they are written as a hex address rather
    // than as text.
    StringBuilder& operator+(void const* address) { return appendHexAddress(address); }

    StringBuilder& appendArgumentName(char const* name);
    StringBuilder& appendArgument(char const* name, String const& value);
    StringBuilder& appendArgument(char const* name, unsigned int value);
    StringBuilder& appendArgument(char const* name, int value);
    StringBuilder& appendArgument(char const* name, long value);
    StringBuilder& appendArgument(char const* name, bool value);
    StringBuilder& appendArgument(char const* name, double value);

    StringBuilder& operator=(String const& text);
    StringBuilder& operator=(char const* utf8);
    StringBuilder& operator=(std::string const& utf8);
    void clear();

    void insert(unsigned int pos, Char c);
    void insert(unsigned int pos, Char const* chars, int n);
    void deleteFrom(unsigned long i);
    void setLength(int n);
    // Writes at index count, which the one Char that capacity keeps spare holds within the
    // storage.
    void setTerminatingZero() { getBuffer()[count] = Char(0); }
    void replace(Char from, Char to);
    void toLowerCase();
    void toUpperCase();

private:
    friend struct LayoutProbe;
    // Makes room for k more Chars; false when the storage could not grow enough.
    bool makeRoom(uint64_t k);
    bool ownsChars(Char const* chars) const;
    StringBuilder& appendDecoded(void const* bytes, uint64_t byteCount, TextEncoding const* encoding);
    void appendAscii(char const* text, uint64_t n);
    template <class Unsigned>
    void appendDigits(Unsigned magnitude, unsigned radix);
    template <class Signed>
    StringBuilder& appendSigned(Signed value, int radix);
    StringBuilder& appendFloating(double value);
    StringBuilder& appendHexDigits(uint64_t value, int digitCount);

    // Plug-ins share this layout, so these four fields must keep their order and sizes.
    Char inlineData[INLINE_CAPACITY];
    Char* mHeapData;
    uint32_t count;
    int32_t capacity;
};

}  // namespace base::core
