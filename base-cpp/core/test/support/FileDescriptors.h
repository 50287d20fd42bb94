#pragma once

#include <string>

namespace base::core::testing {

// The descriptor of this process that is open on path (from /proc/self/fd), or -1.
int findOpenDescriptor(std::string const& path);

}  // namespace base::core::testing
