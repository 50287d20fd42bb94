#include "FileChooser.h"

#include "PathOutput.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <unistd.h>

namespace file_dialog {

namespace {

GtkFileChooserAction actionFor(DialogOptions const& options) {
    if (options.folderMode)
        return options.saveMode ? GTK_FILE_CHOOSER_ACTION_CREATE_FOLDER : GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    return options.saveMode ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
}

char const* defaultAcceptLabel(GtkFileChooserAction action) {
    switch (action) {
    case GTK_FILE_CHOOSER_ACTION_SAVE: return "Save";
    case GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER: return "Select Folder";
    case GTK_FILE_CHOOSER_ACTION_CREATE_FOLDER: return "Create Folder";
    default: return "Open";
    }
}

// GTK takes its labels, title and filters as UTF-8 and reads past the end of a text that is not;
// bytes that are not UTF-8 become U+FFFD, as they do in the names of the files the chooser shows.
std::string validUtf8(std::string const& text) {
    gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    std::string result(valid);
    g_free(valid);
    return result;
}

// An existing file is selected; a new one in save mode fills the name field and, when the name
// comes with a folder, opens that folder; a bare name is saved in the chooser's current folder.
void setStartingPoint(GtkFileChooser* chooser, DialogOptions const& options) {
    if (!options.fileName) {
        if (options.initialFolder)
            gtk_file_chooser_set_current_folder(chooser, options.initialFolder->c_str());
        return;
    }
    std::string const& fileName = *options.fileName;
    if (!options.saveMode || access(fileName.c_str(), F_OK) == 0) {
        gtk_file_chooser_set_filename(chooser, fileName.c_str());
        return;
    }
    size_t slash = fileName.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // The name field holds UTF-8 text, not the bytes of a file name.
    gchar* name = g_filename_display_name(fileName.c_str() + nameStart);
    gtk_file_chooser_set_current_name(chooser, name);
    g_free(name);
    if (slash != std::string::npos)
        gtk_file_chooser_set_current_folder(chooser, slash == 0 ? "/" : fileName.substr(0, slash).c_str());
}

void addFilters(GtkFileChooser* chooser, std::vector<FileFilterSpec> const& filters) {
    for (auto const& entry : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, validUtf8(entry.name).c_str());
        gchar** patterns = g_strsplit(validUtf8(entry.patterns).c_str(), "|", -1);
        for (gchar** pattern = patterns; *pattern; ++pattern)
            gtk_file_filter_add_pattern(filter, *pattern);
        g_strfreev(patterns);
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

void addPlaces(GtkFileChooser* chooser, std::vector<std::string> const& places) {
    for (auto const& place : places)
        gtk_file_chooser_add_shortcut_folder(chooser, place.c_str(), nullptr);  // a missing folder is skipped
}

// The application's window belongs to another process, so GTK cannot be told about it; the
// window manager learns it from the X property instead.
void attachToParent(GtkWidget* dialog, std::int64_t parentWindow) {
    if (parentWindow == 0)
        return;
    gtk_widget_realize(dialog);
    GdkWindow* window = gtk_widget_get_window(dialog);
    GdkDisplay* display = gdk_window_get_display(window);
    if (!GDK_IS_X11_DISPLAY(display))
        return;
    XSetTransientForHint(gdk_x11_display_get_xdisplay(display), gdk_x11_window_get_xid(window),
                         static_cast<Window>(parentWindow));
}

}  // namespace

GtkWidget* createFileChooser(DialogOptions const& options) {
    GtkFileChooserAction action = actionFor(options);
    std::optional<std::string> title;
    if (options.title)
        title = validUtf8(*options.title);
    std::string cancelLabel = validUtf8(options.cancelLabel);
    std::string acceptLabel = validUtf8(options.acceptLabel.value_or(defaultAcceptLabel(action)));
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title ? title->c_str() : nullptr, nullptr, action,
                                                    cancelLabel.c_str(), GTK_RESPONSE_CANCEL, acceptLabel.c_str(),
                                                    GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (options.saveMode)
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, options.confirmOverwrite);
    gtk_file_chooser_set_select_multiple(chooser, options.multiple);
    setStartingPoint(chooser, options);
    addFilters(chooser, options.filters);
    addPlaces(chooser, options.places);
    attachToParent(dialog, options.parentWindow);
    return dialog;
}

ChosenPaths getChosenPaths(GtkFileChooser* chooser, std::vector<std::string>& paths) {
    ChosenPaths result = ChosenPaths::Converted;
    GSList* fileNames = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = fileNames; item; item = item->next) {
        char* fileName = static_cast<char*>(item->data);
        if (result == ChosenPaths::Converted) {
            gchar* utf8 = g_filename_to_utf8(fileName, -1, nullptr, nullptr, nullptr);
            if (utf8) {
                paths.emplace_back(utf8);
                g_free(utf8);
            } else {
                printMessage("Error getting file path in UTF-8 from file dailog\n");
                result = ChosenPaths::ConversionFailed;
            }
        }
        g_free(fileName);
    }
    g_slist_free(fileNames);
    return result;
}

}  // namespace file_dialog
