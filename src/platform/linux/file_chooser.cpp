#include "platform/linux/file_chooser.hpp"

#include <optional>
#include <utility>

#include "platform/linux/gobject.hpp"

namespace orlavinth::platform {
namespace {

// Lives as long as the dialog's "response" handler: dropped unanswered it answers "cancelled" (DialogDone's
// holders do so on destruction).
struct Pending {
    DialogDone done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // The reference taken at creation, dropped as this handler returns; the emission holds its own meanwhile.
    const auto created = gtk::GObjectPtr<GtkNativeDialog>::adopt(dialog);
    auto* pending = static_cast<Pending*>(data);
    std::optional<std::filesystem::path> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        const auto file = gtk::GObjectPtr<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
        // Only local files have a path; a remote choice answers as a cancel does.
        if (file)
            if (const gtk::GCharPtr path(g_file_get_path(file.get())); path) chosen = std::filesystem::path(path.get());
    }
    if (pending->done) std::exchange(pending->done, nullptr)(std::move(chosen));
}

void free_pending(gpointer data, GClosure*) {
    delete static_cast<Pending*>(data);
}

}  // namespace

void run_file_chooser(GtkFileChooserNative* dialog, DialogDone done) {
    g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), new Pending{std::move(done)}, free_pending,
                          static_cast<GConnectFlags>(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace orlavinth::platform
