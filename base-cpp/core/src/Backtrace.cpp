#include "Backtrace.h"

#include "SystemText.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <execinfo.h>
#include <string>

namespace base::core {

namespace {

constexpr int MAX_FRAMES = 100;

// The name between "(" and "+" of a symbol line such as "lib.so(_ZN4base3fooEv+0x12) [0x...]",
// demangled; the whole line when there is no such name or it does not demangle.
void appendFrameText(StringBuilder& text, char const* symbolLine) {
    char const* const open = std::strchr(symbolLine, '(');
    char const* const plus = std::strchr(symbolLine, '+');
    if (open && plus) {
        std::string const name = plus > open ? std::string(open + 1, plus) : std::string(open + 1);
        int status = -1;
        char* const demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
        if (status == 0 && demangled) {
            text.append(systemText(demangled));
            std::free(demangled);
            return;
        }
        std::free(demangled);
    }
    text.append(systemText(symbolLine));  // a library's path need not be UTF-8
}

}  // namespace

void appendBacktrace(StringBuilder& text) {
    void* frames[MAX_FRAMES];
    int const count = ::backtrace(frames, MAX_FRAMES);
    char** const symbols = ::backtrace_symbols(frames, count);
    for (int i = 0; i < count; ++i) {
        text + i + ".    ";
        if (symbols)
            appendFrameText(text, symbols[i]);
        else  // no memory for the symbol lines: the bare return addresses
            text.appendHexAddress(frames[i]);
        text.append(Char(0x0A));
    }
    std::free(symbols);
}

}  // namespace base::core
