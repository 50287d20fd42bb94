#pragma once

#include "base/core/OutputStream.h"

#include <string>

namespace base::core {

// Appends to a caller's std::string: the route by which a String becomes UTF-8 for the system.
class StdStringOutputStream : public OutputStream {
public:
    // UTF-8, big endian.
    explicit StdStringOutputStream(std::string* target);
    ~StdStringOutputStream() override = default;

    void writeBytes(void const* data, uint64_t length) override;

private:
    std::string* mTarget;
};

}  // namespace base::core
