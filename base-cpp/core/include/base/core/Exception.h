#pragma once

#include "base/core/RefCountable.h"
#include "base/core/SmartPtr.h"
#include "base/core/String.h"

namespace base::core {

// Root of the library's exceptions: a message and an optional cause. Thrown by value, caught by
// reference; a cause is a clone held by reference count, so a caught local can be handed in.
// The layout (virtual-table pointer, count, message, cause) is shared with plug-ins.
class Exception : public RefCountable {
public:
    Exception(String const& message, Exception const* cause = nullptr);
    Exception(Exception const& other) = default;
    ~Exception() override;

    virtual Exception* clone() const = 0;
    virtual String const& getMessage() const;

    Exception const* getCause() const { return cause.get(); }

private:
    friend struct LayoutProbe;
    String message;
    SmartPtr<Exception> cause;
};

}  // namespace base::core
