#pragma once

#include "base/core/Exception.h"

namespace base::core {

// A child process could not be started or waited for.
class ProcessException : public Exception {
public:
    explicit ProcessException(String const& message);
    ProcessException(ProcessException const& other) = default;
    ~ProcessException() override;

    Exception* clone() const override;
};

}  // namespace base::core
