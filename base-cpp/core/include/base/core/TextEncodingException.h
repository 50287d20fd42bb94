#pragma once

#include "base/core/IOException.h"

namespace base::core {

// A character that a text encoding cannot write.
class TextEncodingException : public IOException {
public:
    TextEncodingException(String const& message, Exception const* cause = nullptr);
    TextEncodingException(TextEncodingException const& other) = default;
    ~TextEncodingException() override;

    Exception* clone() const override;
};

}  // namespace base::core
