// file-dialog: shows one file chooser for the application that starts it and hands back the
// chosen paths; the exit status says whether any were chosen.
#include "DialogOptions.h"
#include "FileChooser.h"
#include "PathOutput.h"

#include <csignal>
#include <gtk/gtk.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace file_dialog;

namespace {

// The application reads one path per line, so a path with a line feed would come back as two.
bool containsLineFeed(std::vector<std::string> const& paths) {
    for (auto const& path : paths)
        if (path.find('\n') != std::string::npos)
            return true;
    return false;
}

// GTK sees only the program name: a value on our command line, such as a title that reads
// "--gtk-module=…", must never be taken for one of GTK's own options.
void initGtk(char const* programName) {
    char* gtkArgv[] = {const_cast<char*>(programName ? programName : "file-dialog"), nullptr};
    char** gtkArgvPointer = gtkArgv;
    int gtkArgc = 1;
    gdk_set_allowed_backends("x11,*");
    gtk_init(&gtkArgc, &gtkArgvPointer);
}

}  // namespace

int main(int argc, char** argv) {
    // A dialog left behind by a crashed application would have no one to answer to; SIGHUP
    // must end the program even if whoever started it ignored the signal.
    signal(SIGHUP, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGHUP);

    DialogOptions options;
    std::string error;
    if (!parseDialogOptions(argc, argv, options, error)) {
        writeAll(STDERR_FILENO, error);
        return 1;
    }
    initGtk(argv[0]);

    GtkWidget* dialog = createFileChooser(options);
    // Any X client may destroy the dialog's window; GTK then destroys the dialog during the run
    // and drops its last reference. Ours keeps the dialog valid until the program is done with it.
    g_object_ref(dialog);
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    std::vector<std::string> paths;
    ChosenPaths chosen = ChosenPaths::Converted;
    if (response == GTK_RESPONSE_ACCEPT)
        chosen = getChosenPaths(GTK_FILE_CHOOSER(dialog), paths);
    gtk_widget_destroy(dialog);
    g_object_unref(dialog);

    if (chosen != ChosenPaths::Converted || paths.empty())
        return 1;
    if (containsLineFeed(paths)) {
        writeAll(STDERR_FILENO, "A chosen path contains a line feed, which the output cannot carry\n");
        return 1;
    }
    return writePaths(paths, options.outputFile);
}
