/*
 * Reads and writes plain text on the desktop's CLIPBOARD selection through GTK. Both directions
 * look up the default display's clipboard on each call and handle a missing display: a read then
 * gives no value, a write gives an error.
 */
#include <gtk/gtk.h>

#include "platform/clipboard.hpp"
#include "platform/linux/gobject.hpp"

namespace orlavinth::platform {
namespace {

class GtkTextClipboard final : public Clipboard {
public:
    std::optional<std::string> read_text() override {
        GtkClipboard* clipboard = get();
        if (clipboard == nullptr) return std::nullopt;
        // Runs a main loop of its own until the owner answered.
        const gtk::GCharPtr text(gtk_clipboard_wait_for_text(clipboard));
        // Null means that the clipboard held no text or that it could not be converted; an empty
        // text still comes back as an empty string.
        if (!text) return std::nullopt;
        return std::string(text.get());
    }

    Result<void> write_text(const std::string& text) override {
        GtkClipboard* clipboard = get();
        if (clipboard == nullptr) return Error("the clipboard is not available: no display");
        gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
        return {};
    }

private:
    static GtkClipboard* get() {
        GdkDisplay* display = gdk_display_get_default();
        return display != nullptr ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
    }
};

}  // namespace

Clipboard& desktop_clipboard() {
    static GtkTextClipboard clipboard;
    return clipboard;
}

}  // namespace orlavinth::platform
