#pragma once

#include "base/core/String.h"

namespace base::core {

// Thrown only by the assertion machinery. Deliberately no Exception: code that catches
// base::core::Exception must not swallow a failed assertion.
class AssertionFailedException {
public:
    explicit AssertionFailedException(String const& report) : mReport(report) {}

    String const& getMessage() const { return mReport; }

private:
    String mReport;
};

}  // namespace base::core
