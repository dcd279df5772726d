// One application window: a GTK window holding a web view of the front end, with its own content
// manager, so that every message the core receives names the window it came from.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "platform/app_config.hpp"
#include "platform/ipc.hpp"
#include "platform/linux/gobject.hpp"
#include "platform/linux/web_runtime.hpp"

namespace orlavinth::platform::gtk {

using InvokeRouter = std::function<void(Invocation)>;

// Main thread only.
class WebWindow {
public:
    // `on_destroyed` runs when the GTK window goes away (closed by the user or destroyed).
    static std::unique_ptr<WebWindow> create(WebRuntime& runtime, const WindowConfig& config, InvokeRouter router,
                                             std::function<void()> on_destroyed);
    ~WebWindow();
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    const std::string& label() const { return m_config.label; }
    GtkWindow* window() const { return m_window; }
    WebKitWebView* view() const { return m_view; }

    // Runs script in the page's world; results are not awaited.
    void run_script(const std::string& script);

private:
    WebWindow(WindowConfig config, InvokeRouter router, std::function<void()> on_destroyed);
    void build(WebRuntime& runtime);
    void apply_window_settings();
    void install_scripts(const std::string& extra_page_script);

    static gboolean on_message(WebKitUserContentManager* ucm, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
    static void on_close(WebKitWebView* view, gpointer self);
    static void on_window_destroy(GtkWidget* widget, gpointer self);

    WindowConfig m_config;
    InvokeRouter m_router;
    std::function<void()> m_on_destroyed;
    GObjectPtr<WebKitUserContentManager> m_content;
    GtkWindow* m_window = nullptr;    // owned by GTK's toplevel list until destroyed
    WebKitWebView* m_view = nullptr;  // owned by m_window
    std::vector<SignalConnection> m_signals;
};

}  // namespace orlavinth::platform::gtk
