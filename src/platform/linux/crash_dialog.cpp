/*
 * Shows one error message in a modal GTK window with a single button and blocks until the user
 * answers or closes it.
 */
#include "platform/crash_dialog.hpp"

#include <gtk/gtk.h>

namespace orlavinth::platform {

Result<void> run_error_dialog(const MessageDialogText& text) {
    if (gtk_init_check(nullptr, nullptr) == FALSE) return Error("no display to show the dialog on");
    // The text goes in through "%s", so a percent sign in it is not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s",
                                               text.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), text.title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), text.button.c_str(), GTK_RESPONSE_OK);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return {};
}

}  // namespace orlavinth::platform
