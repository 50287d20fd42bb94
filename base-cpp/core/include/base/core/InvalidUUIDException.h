#pragma once

#include "base/core/Exception.h"

namespace base::core {

// A text that is not the 36-character UUID form; keeps the text.
class InvalidUUIDException : public Exception {
public:
    // Message "Invalid UUID: " followed by the text.
    explicit InvalidUUIDException(String const& text);
    InvalidUUIDException(InvalidUUIDException const& other) = default;
    ~InvalidUUIDException() override;

    Exception* clone() const override;
    String getUUID() const { return uuid; }

private:
    String uuid;
};

}  // namespace base::core
