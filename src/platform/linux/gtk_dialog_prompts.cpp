/*
 * Shows message boxes and folder pickers without blocking: each call returns once the dialog is
 * set up, and the answer arrives later through the caller's callback. For a message box the
 * callback travels in a heap holder owned by the signal connection, so it lives as long as the
 * dialog's handler. Folder picks are handed on to run_file_chooser together with their callback.
 */
#include <gtk/gtk.h>

#include <utility>

#include "platform/dialog_prompts.hpp"
#include "platform/linux/file_chooser.hpp"

namespace orlavinth::platform {
namespace {

// A message box's answer holder: the callback runs once, from the response handler.
struct PendingMessage {
    std::function<void(bool)> done;
};

GtkMessageType message_type(MessageKind kind) {
    switch (kind) {
        case MessageKind::warning:
            return GTK_MESSAGE_WARNING;
        case MessageKind::error:
            return GTK_MESSAGE_ERROR;
        case MessageKind::info:
            break;
    }
    return GTK_MESSAGE_INFO;
}

// The result may point into label, so it is valid only while that string lives and stays
// unchanged.
const char* or_default(const std::string& label, const char* fallback) {
    return label.empty() ? fallback : label.c_str();
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingMessage*>(data);
    // Only the accept button counts as yes. Closing the box by its title bar or Escape sends a
    // different response and so reports false, even when OK is the only button.
    const bool accepted = response == GTK_RESPONSE_ACCEPT;
    // The holder is emptied before the callback runs, so a second response arriving during the
    // callback finds nothing to call.
    if (pending->done) std::exchange(pending->done, nullptr)(accepted);
    // Destroying the dialog also drops this handler, whose closure frees the pending holder;
    // pending must not be used after this.
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

class GtkDialogPrompts final : public DialogPrompts {
public:
    void message(const MessageOptions& options, std::function<void(bool)> done) override {
        // The message goes through "%s" so that a percent sign in it is not read as a format.
        // GTK's stock buttons are left out because the labels can be chosen by the caller.
        GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, message_type(options.kind),
                                                   GTK_BUTTONS_NONE, "%s", options.message.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        switch (options.buttons) {
            case MessageButtons::ok:
                gtk_dialog_add_button(GTK_DIALOG(dialog), or_default(options.accept_label, "_OK"), GTK_RESPONSE_ACCEPT);
                break;
            case MessageButtons::yes_no:
                gtk_dialog_add_button(GTK_DIALOG(dialog), or_default(options.reject_label, "_No"), GTK_RESPONSE_REJECT);
                gtk_dialog_add_button(GTK_DIALOG(dialog), or_default(options.accept_label, "_Yes"),
                                      GTK_RESPONSE_ACCEPT);
                break;
            case MessageButtons::ok_cancel:
                gtk_dialog_add_button(GTK_DIALOG(dialog), or_default(options.reject_label, "_Cancel"),
                                      GTK_RESPONSE_REJECT);
                gtk_dialog_add_button(GTK_DIALOG(dialog), or_default(options.accept_label, "_OK"), GTK_RESPONSE_ACCEPT);
                break;
        }
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        // The connection owns the holder: the closure's notify deletes it when the handler goes,
        // also if the dialog is destroyed without a response.
        g_signal_connect_data(
            dialog, "response", G_CALLBACK(on_message_response), new PendingMessage{std::move(done)},
            [](gpointer data, GClosure*) { delete static_cast<PendingMessage*>(data); }, static_cast<GConnectFlags>(0));
        gtk_widget_show_all(dialog);
    }

    void pick_folder(const FolderDialogOptions& options, DialogDone done) override {
        GtkFileChooserNative* dialog =
            gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(), nullptr,
                                        GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
        if (options.start_folder)
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), options.start_folder->c_str());
        run_file_chooser(dialog, std::move(done));
    }
};

}  // namespace

std::shared_ptr<DialogPrompts> desktop_dialog_prompts() {
    // The static keeps one reference, so the shared object outlives the callers' copies until the
    // process exits.
    static const auto prompts = std::make_shared<GtkDialogPrompts>();
    return prompts;
}

}  // namespace orlavinth::platform
