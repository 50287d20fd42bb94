#pragma once

#include <cstdint>

namespace base::core {

class String;

// A 128-bit identifier with the usual 36-character text form; all zero means not initialized.
class UUID {
public:
    UUID();
    UUID(unsigned long mostSignificant, unsigned long leastSignificant);
    explicit UUID(unsigned char const* bytes);
    // Parses the 8-4-4-4-12 form (either case); throws InvalidUUIDException.
    explicit UUID(String const& text);
    UUID(UUID const& other) = default;
    UUID& operator=(UUID const& other) = default;

    bool operator==(UUID const& other) const;
    bool operator!=(UUID const& other) const { return !(*this == other); }
    bool isInitialized() const;
    uint64_t getMostSignificantBits() const;
    uint64_t getLeastSignificantBits() const;
    // Lower-case text form.
    String asString() const;
    // A new random version-4 value.
    void generate();

    unsigned char const* getBytes() const { return mBytes; }

private:
    unsigned char mBytes[16];
};

static_assert(sizeof(UUID) == 16, "a UUID is exactly its 16 bytes");

}  // namespace base::core
