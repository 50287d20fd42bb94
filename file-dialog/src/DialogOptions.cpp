/*
 * Parses the file dialog's command line through a table that gives each option name its value
 * count and a function storing those values into DialogOptions; parseDialogOptions scans argv,
 * looks up each name and hands the following arguments to it.
 */
#include "DialogOptions.h"

#include <glib.h>

namespace file_dialog {

namespace {

using Values = char const* const*;

struct OptionSpec {
    char const* name;
    int valueCount;
    void (*apply)(DialogOptions& options, Values values);
};

// Repeating a one-value option keeps the last value, while --file-filter and --place append; for
// --attach, g_ascii_strtoll gives 0, meaning no parent, when the text holds no number.
const OptionSpec kOptions[] = {
    {"--title", 1, [](DialogOptions& o, Values v) { o.title = v[0]; }},
    {"--attach", 1, [](DialogOptions& o, Values v) { o.parentWindow = g_ascii_strtoll(v[0], nullptr, 10); }},
    {"--directory", 0, [](DialogOptions& o, Values) { o.folderMode = true; }},
    {"--save", 0, [](DialogOptions& o, Values) { o.saveMode = true; }},
    {"--accept", 1, [](DialogOptions& o, Values v) { o.acceptLabel = v[0]; }},
    {"--cancel", 1, [](DialogOptions& o, Values v) { o.cancelLabel = v[0]; }},
    {"--multiple", 0, [](DialogOptions& o, Values) { o.multiple = true; }},
    {"--confirm-overwrite", 0, [](DialogOptions& o, Values) { o.confirmOverwrite = true; }},
    {"--filename", 1, [](DialogOptions& o, Values v) { o.fileName = v[0]; }},
    {"--initial-directory", 1, [](DialogOptions& o, Values v) { o.initialFolder = v[0]; }},
    {"--file-filter", 2, [](DialogOptions& o, Values v) { o.filters.push_back({v[0], v[1]}); }},
    {"--place", 1, [](DialogOptions& o, Values v) { o.places.push_back(v[0]); }},
    {"--output", 1, [](DialogOptions& o, Values v) { o.outputFile = v[0]; }},
};

// Exact, case-sensitive match by linear search; null means the argument is not an option.
OptionSpec const* findOption(char const* argument) {
    for (auto const& option : kOptions)
        if (g_strcmp0(argument, option.name) == 0)
            return &option;
    return nullptr;
}

}  // namespace

bool parseDialogOptions(int argc, char const* const* argv, DialogOptions& options, std::string& error) {
    // An option takes the arguments after it as its values, whatever they look like.
    for (int i = 1; i < argc;) {
        // Starting at 1 skips the program name; i moves past the option before its values are
        // counted.
        OptionSpec const* option = findOption(argv[i++]);
        // An unknown argument is skipped on its own, so the next one is tried as an option.
        if (!option)
            continue;
        // With argv "prog --file-filter Images", i is 2 after the option, argc - i is 1, fewer
        // than 2 values, so parsing fails.
        if (argc - i < option->valueCount) {
            error = std::string("Missing value for option ") + option->name + "\n";
            return false;
        }
        option->apply(options, argv + i);
        i += option->valueCount;
    }
    return true;
}

}  // namespace file_dialog
