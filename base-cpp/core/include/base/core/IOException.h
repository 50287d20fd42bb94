/*
 * Declares the I/O failure exception that file systems throw and EOSException extends; clone lets
 * it serve as another exception's cause.
 */
#pragma once

#include "base/core/Exception.h"

namespace base::core {

// I/O and resource failures.
class IOException : public Exception {
public:
    IOException(String const& message, Exception const* cause = nullptr);
    IOException(IOException const& other) = default;
    ~IOException() override;

    Exception* clone() const override;
};

}  // namespace base::core
