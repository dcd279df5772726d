// A window with one focused multi-line text field, driven line by line over stdin; answers on stdout.
//   get                 -> TEXT <json string>         the field's content
//   set <json string>   -> OK                         replaces the content, cursor at the end
//   select-all          -> OK
//   clip <json string>  -> OK                         this program then owns the clipboard with that text
//   get-clip            -> CLIP <json string|null>
//   watch <n>           -> REACHED <µs>               once the field holds n characters (monotonic clock)
// Prints READY once its window has the keyboard focus. Ends at end of input.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace {

struct App {
    GtkWidget* window = nullptr;
    GtkTextBuffer* buffer = nullptr;
    std::string pending;  // stdin bytes not yet ending in a line feed
    bool ready = false;
    long watch_chars = -1;
};

void reply(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string field_text(App& app) {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(app.buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(app.buffer, &start, &end, TRUE);
    std::string out(text);
    g_free(text);
    return out;
}

void check_watch(App& app) {
    if (app.watch_chars < 0 || gtk_text_buffer_get_char_count(app.buffer) < app.watch_chars) return;
    app.watch_chars = -1;
    reply("REACHED " + std::to_string(g_get_monotonic_time()));
}

void run_command(App& app, const std::string& line) {
    const std::size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (verb == "get") {
        reply("TEXT " + nlohmann::json(field_text(app)).dump());
    } else if (verb == "set") {
        const std::string text = nlohmann::json::parse(rest).get<std::string>();
        gtk_text_buffer_set_text(app.buffer, text.data(), static_cast<gint>(text.size()));
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(app.buffer, &end);
        gtk_text_buffer_place_cursor(app.buffer, &end);
        reply("OK");
    } else if (verb == "select-all") {
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(app.buffer, &start, &end);
        gtk_text_buffer_select_range(app.buffer, &start, &end);
        reply("OK");
    } else if (verb == "clip") {
        const std::string text = nlohmann::json::parse(rest).get<std::string>();
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.data(), static_cast<gint>(text.size()));
        reply("OK");
    } else if (verb == "get-clip") {
        gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        reply("CLIP " + (text != nullptr ? nlohmann::json(std::string(text)).dump() : std::string("null")));
        g_free(text);
    } else if (verb == "watch") {
        app.watch_chars = std::stol(rest);
        check_watch(app);
    } else {
        reply("ERROR unknown command " + verb);
    }
}

gboolean on_stdin(gint fd, GIOCondition, gpointer data) {
    auto& app = *static_cast<App*>(data);
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) app.pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t nl; (nl = app.pending.find('\n')) != std::string::npos;) {
        const std::string line = app.pending.substr(0, nl);
        app.pending.erase(0, nl + 1);
        run_command(app, line);
    }
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto& app = *static_cast<App*>(data);
    if (!app.ready) {
        app.ready = true;
        reply("READY");
    }
    return FALSE;
}

// Without a window manager nothing gives a new window the focus: take it once mapped.
gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer) {
    gdk_window_focus(gtk_widget_get_window(widget), GDK_CURRENT_TIME);
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    App app;
    app.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(app.window), "text field");
    gtk_window_set_default_size(GTK_WINDOW(app.window), 640, 360);
    GtkWidget* view = gtk_text_view_new();
    app.buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    gtk_container_add(GTK_CONTAINER(app.window), view);
    g_signal_connect_swapped(app.buffer, "changed", G_CALLBACK(+[](App* a) { check_watch(*a); }), &app);
    g_signal_connect(app.window, "focus-in-event", G_CALLBACK(on_focus_in), &app);
    g_signal_connect(app.window, "map-event", G_CALLBACK(on_map), nullptr);
    g_signal_connect(app.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    g_unix_fd_add(0, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, &app);

    gtk_widget_show_all(app.window);
    gtk_widget_grab_focus(view);
    gtk_main();
    return 0;
}
