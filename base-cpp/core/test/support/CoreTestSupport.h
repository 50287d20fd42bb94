#pragma once

// Helpers shared by the tests of every layer that uses the core library.

#include "base/core/Exception.h"
#include "base/core/String.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace base::core {

// Lets GoogleTest print Strings in failure messages.
void PrintTo(String const& text, std::ostream* out);

}  // namespace base::core

namespace base::core::testing {

// Runs f and checks that it throws E with exactly the given message.
template <class E, class F>
void expectThrowsWithMessage(F&& f, String const& message) {
    try {
        f();
        ADD_FAILURE() << "nothing was thrown; expected: " << message.getStdString();
    } catch (E const& e) {
        EXPECT_EQ(e.getMessage().getStdString(), message.getStdString());
    }
}

// A String from Chars given as code points, for texts outside ASCII.
String codePoints(std::initializer_list<uint32_t> chars);

}  // namespace base::core::testing
