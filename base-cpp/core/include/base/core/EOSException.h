#pragma once

#include "base/core/IOException.h"

namespace base::core {

// A stream ended before the requested data: message "End of stream", no cause.
class EOSException : public IOException {
public:
    EOSException();
    EOSException(EOSException const& other) = default;
    ~EOSException() override;

    Exception* clone() const override;
};

}  // namespace base::core
