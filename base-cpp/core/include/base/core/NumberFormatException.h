#pragma once

#include "base/core/Exception.h"

namespace base::core {

// A text that is no valid number; keeps the text.
class NumberFormatException : public Exception {
public:
    // Message "Invalid number: " followed by the text.
    explicit NumberFormatException(String const& text);
    NumberFormatException(String const& message, String const& text);
    NumberFormatException(NumberFormatException const& other) = default;
    ~NumberFormatException() override;

    Exception* clone() const override;
    String getText() const { return text; }

private:
    String text;
};

}  // namespace base::core
