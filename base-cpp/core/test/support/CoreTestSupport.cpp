/*
 * Prints Strings in quotes for GoogleTest failures and builds Strings from code points, one Char
 * each.
 */
#include "CoreTestSupport.h"

#include <vector>

namespace base::core {

void PrintTo(String const& text, std::ostream* out) { *out << '"' << text.getStdString() << '"'; }

}  // namespace base::core

namespace base::core::testing {

String codePoints(std::initializer_list<uint32_t> chars) {
    std::vector<Char> text(chars.begin(), chars.end());
    return String(text);
}

}  // namespace base::core::testing
