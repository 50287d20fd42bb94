#pragma once

#include "base/core/IOException.h"

namespace base::core {

// Input that a text encoding cannot decode.
class TextDecodingException : public IOException {
public:
    TextDecodingException(String const& message, Exception const* cause = nullptr);
    TextDecodingException(TextDecodingException const& other) = default;
    ~TextDecodingException() override;

    Exception* clone() const override;
};

}  // namespace base::core
