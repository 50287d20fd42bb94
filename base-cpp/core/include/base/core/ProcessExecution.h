#pragma once

#include "base/core/String.h"

#include <vector>

namespace base::core {

// args[0] is the program (a path, or a name looked up on the search path); every element is passed
// as one argument, UTF-8, nothing split or quoted. The list holds at least the program.

// Starts the program and returns at once. The child is collected by the system, never left behind
// as a zombie. Throws ProcessException when no process can be made.
void exec(std::vector<String> const& args);

// Starts the program, waits for it and returns its exit status (255 when it could not be started).
// Throws ProcessException when no process can be made or the child ended abnormally.
int execAndWait(std::vector<String> const& args);

}  // namespace base::core
