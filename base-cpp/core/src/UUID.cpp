/*
 * Holds a UUID as 16 bytes, most significant first, and converts between those bytes, two 64-bit
 * halves and the 36-character 8-4-4-4-12 hexadecimal text. Parsing accepts either letter case and
 * throws InvalidUUIDException on any deviation, while asString always writes lowercase. generate
 * fills the bytes from getrandom and then sets the version-4 and variant bits. The all-zero value,
 * which the default constructor makes, is the only one isInitialized reports as unset.
 */
#include "base/core/UUID.h"

#include "base/core/InvalidUUIDException.h"
#include "base/core/Assertions.h"
#include "base/core/String.h"
#include "base/core/StringBuilder.h"
#include "base/core/SystemError.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace base::core {

namespace {

// Returns -1 for anything that is not a hex digit, and the parser turns that into an exception.
int hexValue(Char c) {
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a') + 10;
    if (c >= 'A' && c <= 'F')
        return int(c - 'A') + 10;
    return -1;
}

// Character positions of the 16 byte pairs in the 8-4-4-4-12 form.
constexpr int BYTE_POSITIONS[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
constexpr int DASH_POSITIONS[4] = {8, 13, 18, 23};

}  // namespace

UUID::UUID() : mBytes{} {}

// The shifts read each half as 64 bits, with byte 0 taken from the top: 0x0123456789ABCDEF gives
// mBytes[0] = 0x01 and mBytes[7] = 0xEF.
UUID::UUID(unsigned long mostSignificant, unsigned long leastSignificant) {
    for (int i = 0; i < 8; ++i) {
        mBytes[i] = static_cast<unsigned char>(mostSignificant >> (56 - 8 * i));
        mBytes[8 + i] = static_cast<unsigned char>(leastSignificant >> (56 - 8 * i));
    }
}

// Copies exactly 16 bytes, so bytes must point to at least that many.
UUID::UUID(unsigned char const* bytes) { std::memcpy(mBytes, bytes, sizeof(mBytes)); }

UUID::UUID(String const& text) : mBytes{} {
    // The length is checked first, so every index read below stays inside the 36 characters.
    if (text.getLength() != 36)
        throw InvalidUUIDException(text);
    for (int position : DASH_POSITIONS)
        if (text[position] != '-')
            throw InvalidUUIDException(text);
    for (int i = 0; i < 16; ++i) {
        int const high = hexValue(text[BYTE_POSITIONS[i]]);
        int const low = hexValue(text[BYTE_POSITIONS[i] + 1]);
        if (high < 0 || low < 0)
            throw InvalidUUIDException(text);
        // For example, "a3" gives 10 << 4 | 3 = 0xA3.
        mBytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
}

bool UUID::operator==(UUID const& other) const { return std::memcmp(mBytes, other.mBytes, sizeof(mBytes)) == 0; }

// Only all zero bytes count as unset, so a parsed "00000000-0000-0000-0000-000000000000" is unset
// too.
bool UUID::isInitialized() const {
    for (unsigned char b : mBytes)
        if (b != 0)
            return true;
    return false;
}

uint64_t UUID::getMostSignificantBits() const {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | mBytes[i];
    return value;
}

uint64_t UUID::getLeastSignificantBits() const {
    uint64_t value = 0;
    for (int i = 8; i < 16; ++i)
        value = value << 8 | mBytes[i];
    return value;
}

String UUID::asString() const {
    static char const DIGITS[] = "0123456789abcdef";
    char text[37];
    int n = 0;
    for (int i = 0; i < 16; ++i) {
        // A dash goes before bytes 4, 6, 8 and 10, which gives 32 digits plus 4 dashes (36
        // characters) and the NUL in the 37th slot.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text[n++] = '-';
        text[n++] = DIGITS[mBytes[i] >> 4];
        text[n++] = DIGITS[mBytes[i] & 0xF];
    }
    text[n] = 0;
    return String(text);
}

// The random bytes come from the kernel: processes started in the same second must not get the
// same UUID (and with it the same semaphore name).
void UUID::generate() {
    size_t filled = 0;
    while (filled < sizeof(mBytes)) {
        // getrandom may fill fewer bytes than asked, so the loop carries on from filled. EINTR and
        // a zero return just try again, and any other error aborts.
        ssize_t const n = getrandom(mBytes + filled, sizeof(mBytes) - filled, 0);
        if (n > 0)
            filled += size_t(n);
        else if (n < 0 && errno != EINTR)
            abort(StringBuilder() + "Fatal state: getrandom() failed: " + getSystemError(), __FILE__, __LINE__);
    }
    // Sets the version nibble to 4 and, on the next line, the top two bits of byte 8 to binary 10
    // (the variant).
    mBytes[6] = static_cast<unsigned char>((mBytes[6] & 0x0F) | 0x40);
    mBytes[8] = static_cast<unsigned char>((mBytes[8] & 0x3F) | 0x80);
}

}  // namespace base::core
