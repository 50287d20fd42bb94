#pragma once

#include <optional>
#include <string>
#include <vector>

namespace file_dialog {

// Writes all bytes, repeating write after partial writes and interruptions.
bool writeAll(int fd, std::string const& bytes);

// The program's messages go to standard output, as the application expects them there.
void printMessage(std::string const& message);

// Writes the chosen paths, one per line without a final line end, as their bytes unchanged
// (no conversion to the locale's character set), to standard output or to the output file.
// Returns the exit status.
int writePaths(std::vector<std::string> const& paths, std::optional<std::string> const& outputFile);

}  // namespace file_dialog
