#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace file_dialog {

// One "--file-filter NAME PATTERNS" entry; PATTERNS holds glob patterns separated by "|".
struct FileFilterSpec {
    std::string name;
    std::string patterns;
};

// What the command line asks of the chooser; unset texts leave GTK's or the action's default.
struct DialogOptions {
    std::optional<std::string> title;
    std::int64_t parentWindow = 0;  // an X11 window id; 0 attaches to nothing
    bool folderMode = false;
    bool saveMode = false;
    std::optional<std::string> acceptLabel;
    std::string cancelLabel = "Cancel";
    bool multiple = false;
    bool confirmOverwrite = false;
    std::optional<std::string> fileName;
    std::optional<std::string> initialFolder;
    std::vector<FileFilterSpec> filters;
    std::vector<std::string> places;
    std::optional<std::string> outputFile;
};

// Reads the options from left to right; unknown arguments are skipped. An option whose value(s)
// would lie beyond the last argument makes it return false with a message (ending in a line feed).
bool parseDialogOptions(int argc, char const* const* argv, DialogOptions& options, std::string& error);

}  // namespace file_dialog
