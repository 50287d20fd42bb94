#include "base/core/SystemError.h"

#include "SystemText.h"

#include <cerrno>
#include <cstring>

namespace base::core {

String getSystemError() {
    int const code = errno;
    char buffer[256];
    // The GNU form: returns the text, which need not be in the buffer.
    char const* const text = strerror_r(code, buffer, sizeof buffer);
    String const result = systemText(text);  // the text of a non-UTF-8 locale must not throw
    errno = code;
    return result;
}

}  // namespace base::core
