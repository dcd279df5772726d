/*
 * Opens GTK's native file choosers for picking and saving files. Each call builds a dialog,
 * configures it, and hands it with the completion callback to run_file_chooser.
 */
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/dialogs.hpp"
#include "platform/linux/file_chooser.hpp"

namespace orlavinth::platform {
namespace {

// Changes only a to z; other bytes, those of UTF-8 sequences included, pass through unchanged.
std::string upper_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

void add_filter(GtkFileChooser* chooser, const FileFilter& filter) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
        // GTK's patterns are case-sensitive where the user expects "A.MP3" to count as an mp3.
        const std::string lower = "*." + extension;
        // "mp3" yields "*.mp3" and "*.MP3". An extension without lowercase ASCII letters, such as
        // "001", gives the same text twice and is added once.
        const std::string upper = upper_ascii(lower);
        gtk_file_filter_add_pattern(gtk_filter, lower.c_str());
        if (upper != lower) gtk_file_filter_add_pattern(gtk_filter, upper.c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
}

class NativeDialogs final : public Dialogs {
public:
    void pick_file(const OpenDialogOptions& options, DialogDone done) override {
        // Null title and button labels leave the choice to GTK's defaults, and there is no parent
        // window.
        GtkFileChooserNative* dialog =
            gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
        for (const FileFilter& filter : options.filters) add_filter(GTK_FILE_CHOOSER(dialog), filter);
        run_file_chooser(dialog, std::move(done));
    }

    void save_file(const SaveDialogOptions& options, DialogDone done) override {
        GtkFileChooserNative* dialog =
            gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
        // Makes the chooser ask before an existing file is picked as the target.
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
        // Only suggests a name, which the user can still edit.
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), options.default_name.c_str());
        run_file_chooser(dialog, std::move(done));
    }
};

}  // namespace

std::shared_ptr<Dialogs> desktop_dialogs() {
    static const auto dialogs = std::make_shared<NativeDialogs>();
    return dialogs;
}

}  // namespace orlavinth::platform
