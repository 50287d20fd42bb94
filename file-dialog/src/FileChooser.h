#pragma once

#include "DialogOptions.h"

#include <gtk/gtk.h>
#include <string>
#include <vector>

namespace file_dialog {

// A chooser dialog configured from the options: action, labels, starting point, filters, places,
// and the application's window as its transient parent.
GtkWidget* createFileChooser(DialogOptions const& options);

enum class ChosenPaths { Converted, ConversionFailed };

// The chosen paths in UTF-8, in the chooser's order; stops at the first one that cannot be
// converted, after printing the message for it.
ChosenPaths getChosenPaths(GtkFileChooser* chooser, std::vector<std::string>& paths);

}  // namespace file_dialog
