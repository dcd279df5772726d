// Baseline for the start-up benchmark: a bare WebKitGTK program that opens the same three views on the
// same page (served from ui/dist by a custom scheme) with one script message handler. It prints
// "MARK first-invoke <ms>" when its first reply reaches the page, like orlavinth's probe.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Set once in main before a view opens. Request paths begin with "/", so they are appended to it
// without a separator.
std::string g_dist;
// Initialised before main runs, so the printed time includes gtk_init and the creation of all
// three windows.
const auto g_start = std::chrono::steady_clock::now();

// Answers from disk on each request. The fragment is not part of the path, so "#dictation" and
// "#pip" get the same index.html as the first view.
void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";
    GFile* file = g_file_new_for_path((g_dist + path).c_str());
    GFileInputStream* stream = g_file_read(file, nullptr, nullptr);
    if (stream == nullptr) {
        GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "missing");
        webkit_uri_scheme_request_finish_error(request, e);
        g_error_free(e);
    } else {
        const char* type = g_str_has_suffix(path.c_str(), ".js")    ? "text/javascript"
                           : g_str_has_suffix(path.c_str(), ".css") ? "text/css"
                                                                    : "text/html";
        // A length of -1 means unknown, so WebKit reads to the end of the stream. The request
        // keeps its own reference, hence the unref below.
        webkit_uri_scheme_request_finish(request, G_INPUT_STREAM(stream), -1, type);
        g_object_unref(stream);
    }
    g_object_unref(file);
}

// Replies "[]" whatever the message holds. Returning TRUE tells WebKit that the reply has been
// dealt with here.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* v = jsc_value_new_string(jsc_value_get_context(value), "[]");
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
    return TRUE;
}

void on_mark(WebKitUserContentManager*, JSCValue*, gpointer) {
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_start).count();
    std::printf("MARK first-invoke %.1f\n", ms);
    // Stdout is block-buffered into a pipe and main stays in gtk_main, so without the flush a
    // reader might not see the line.
    std::fflush(stdout);
}

void open_view(WebKitWebContext* ctx, const char* fragment, bool visible, bool probe) {
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "bare", nullptr);
    g_signal_connect(ucm, "script-message-with-reply-received::bare", G_CALLBACK(on_message), nullptr);
    if (probe) {
        webkit_user_content_manager_register_script_message_handler(ucm, "mark");
        g_signal_connect(ucm, "script-message-received::mark", G_CALLBACK(on_mark), nullptr);
        // Injected at document start so that the listener exists before DOMContentLoaded fires.
        // "mark" is posted only once the promise from "bare" resolves, so the time covers the full
        // round trip from page to program and back.
        WebKitUserScript* s = webkit_user_script_new(
            "document.addEventListener('DOMContentLoaded', () => window.webkit.messageHandlers.bare"
            ".postMessage('{}').then(() => window.webkit.messageHandlers.mark.postMessage('')));",
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(ucm, s);
        webkit_user_script_unref(s);
    }
    // Both properties can be set only at construction, so the handlers and script are in place
    // before the page loads.
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm, nullptr));
    g_object_unref(ucm);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), visible ? 1574 : 400, visible ? 1400 : 300);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show(view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (std::string("bare://localhost/index.html") + fragment).c_str());
    // Realizing creates the window's native resources without mapping it, so a hidden view stays
    // off screen.
    if (visible)
        gtk_widget_show(window);
    else
        gtk_widget_realize(window);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_webkit <ui/dist folder>\n");
        return 2;
    }
    g_dist = argv[1];
    gtk_init(&argc, &argv);
    WebKitWebContext* ctx = webkit_web_context_get_default();
    // The scheme must be registered before the first load. Marking it secure gives its pages the
    // treatment of https ones.
    webkit_web_context_register_uri_scheme(ctx, "bare", serve, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(ctx), "bare");
    // Only this view probes, so the other two add no MARK lines.
    open_view(ctx, "", true, true);
    open_view(ctx, "#dictation", false, false);
    open_view(ctx, "#pip", false, false);
    gtk_main();
    return 0;
}
