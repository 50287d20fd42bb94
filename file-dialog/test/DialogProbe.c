// A GTK module for the tests: when the file chooser is mapped it writes what the chooser was
// set up with to the file named by DIALOG_PROBE_OUTPUT, one "key: value" line each, and then
// cancels the dialog. It shows what the program asked of GTK without driving the dialog.
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

// "?" covers a value that none of the four cases matches.
static char const* actionName(GtkFileChooserAction action) {
    switch (action) {
    case GTK_FILE_CHOOSER_ACTION_OPEN: return "open";
    case GTK_FILE_CHOOSER_ACTION_SAVE: return "save";
    case GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER: return "select-folder";
    case GTK_FILE_CHOOSER_ACTION_CREATE_FOLDER: return "create-folder";
    }
    return "?";
}

// Writes "(none)" when the dialog has no button for that response.
static char const* buttonLabel(GtkDialog* dialog, int response) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
    return button ? gtk_button_get_label(GTK_BUTTON(button)) : "(none)";
}

static void writeFilter(FILE* out, GtkFileFilter* filter) {
    // Child 1 of the description is the list of (kind, text) rules. Kind 0 is written as the bare
    // text; any other kind gets a "mime:" prefix.
    GVariant* description = gtk_file_filter_to_gvariant(filter);
    GVariant* rules = g_variant_get_child_value(description, 1);
    fprintf(out, "filter: %s", gtk_file_filter_get_name(filter));
    for (gsize i = 0; i < g_variant_n_children(rules); ++i) {
        guint32 kind;
        char const* text;
        g_variant_get_child(rules, i, "(u&s)", &kind, &text);
        fprintf(out, kind == 0 ? " %s" : " mime:%s", text);
    }
    fprintf(out, "\n");
    g_variant_unref(rules);
    g_variant_unref(description);
}

static void writeDescription(FILE* out, GtkWidget* dialog) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    GtkFileChooserAction action = gtk_file_chooser_get_action(chooser);
    char const* title = gtk_window_get_title(GTK_WINDOW(dialog));
    fprintf(out, "title: %s\n", title ? title : "(none)");
    fprintf(out, "action: %s\n", actionName(action));
    fprintf(out, "cancel: %s\n", buttonLabel(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL));
    fprintf(out, "accept: %s\n", buttonLabel(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT));
    fprintf(out, "local-only: %d\n", gtk_file_chooser_get_local_only(chooser));
    fprintf(out, "multiple: %d\n", gtk_file_chooser_get_select_multiple(chooser));
    fprintf(out, "confirm-overwrite: %d\n", gtk_file_chooser_get_do_overwrite_confirmation(chooser));

    gchar* folder = gtk_file_chooser_get_current_folder(chooser);
    fprintf(out, "folder: %s\n", folder ? folder : "(none)");
    g_free(folder);
    // The typed name is asked for only with the actions that take one.
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE || action == GTK_FILE_CHOOSER_ACTION_CREATE_FOLDER) {
        gchar* name = gtk_file_chooser_get_current_name(chooser);
        fprintf(out, "name: %s\n", name ? name : "(none)");
        g_free(name);
    }

    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* item = filters; item; item = item->next)
        writeFilter(out, GTK_FILE_FILTER(item->data));
    g_slist_free(filters);

    // The shortcut list and each of its strings are newly allocated, so every string is freed
    // after it is printed, and the list after the loop.
    GSList* places = gtk_file_chooser_list_shortcut_folders(chooser);
    for (GSList* item = places; item; item = item->next) {
        fprintf(out, "place: %s\n", (char const*)item->data);
        g_free(item->data);
    }
    g_slist_free(places);
}

// Even when DIALOG_PROBE_OUTPUT is unset or cannot be opened, the dialog is still cancelled, so a
// test never hangs on it. The unref balances the reference taken in onMap.
static gboolean describeAndCancel(gpointer data) {
    GtkWidget* dialog = GTK_WIDGET(data);
    char const* path = getenv("DIALOG_PROBE_OUTPUT");
    FILE* out = path ? fopen(path, "w") : NULL;
    if (out) {
        writeDescription(out, dialog);
        fclose(out);
    }
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    g_object_unref(dialog);
    return G_SOURCE_REMOVE;
}

static gboolean onMap(GSignalInvocationHint* hint, guint count, GValue const* values, gpointer data) {
    (void)hint;
    (void)count;
    (void)data;
    GObject* widget = g_value_get_object(&values[0]);
    // TRUE keeps the hook for later maps. FALSE, returned once a chooser dialog is seen, removes
    // it, so only the first chooser is described.
    if (!GTK_IS_FILE_CHOOSER_DIALOG(widget))
        return TRUE;
    // The description and the cancel wait for an idle turn so that the map emission finishes
    // first. The reference keeps the dialog alive until then.
    g_idle_add(describeAndCancel, g_object_ref(widget));
    return FALSE;
}

// GTK calls this when it loads the module. Hooking "map" with detail 0 catches the mapping of any
// widget.
G_MODULE_EXPORT void gtk_module_init(gint* argc, gchar*** argv) {
    (void)argc;
    (void)argv;
    g_type_class_ref(GTK_TYPE_WIDGET);  // its signals exist once its class does
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, onMap, NULL, NULL);
}
