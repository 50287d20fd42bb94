// Any text through the UUID parser: either InvalidUUIDException with the text, or a UUID whose
// text form is the input in lower case.

#include "base/core/InvalidUUIDException.h"
#include "base/core/String.h"
#include "base/core/TextEncoding.h"
#include "base/core/UUID.h"

#include <cstdint>
#include <cstdlib>

using namespace base::core;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size > 256)
        return 0;
    String const text(data, int(size), TextEncoding::getLatin1());
    try {
        UUID const uuid(text);
        if (uuid.asString() != text.asLowerCase())
            std::abort();
        if (UUID(uuid.asString()) != uuid)
            std::abort();
    } catch (InvalidUUIDException const& e) {
        if (e.getUUID() != text)
            std::abort();
    }
    return 0;
}
