/*
 * Builds a GTK window around a WebKit view and connects the page's script to the native side. The
 * content manager and its scripts are ready before the view is made, and the policy handlers
 * before the page loads. A message from the page passes an origin check, is parsed and goes to the
 * router with a reply object, whose answer is brought back to the main thread. Navigation stays
 * within the front end's origin. Once GTK destroys the window, the signal connections and raw
 * pointers are dropped, so later calls find null.
 */
#include "platform/linux/web_window.hpp"

#include <cstring>

#include "platform/bridge_protocol.hpp"
#include "platform/linux/bridge_scripts.hpp"
#include "platform/linux/main_loop.hpp"

namespace orlavinth::platform::gtk {
namespace {

// Timers of hidden pages would otherwise fire once a second: dictation and the watch folder run hidden.
void disable_hidden_page_throttling(WebKitSettings* settings) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* f = webkit_feature_list_get(features, i);
        // Found by its identifier, so a WebKit without this feature just leaves the settings as
        // they are.
        if (std::strcmp(webkit_feature_get_identifier(f), "HiddenPageDOMTimerThrottling") == 0)
            webkit_settings_set_feature_enabled(settings, f, FALSE);
    }
    // The list is ours to release; the features taken from it are only borrowed.
    webkit_feature_list_unref(features);
}

// Null and other schemes, file: among them, give false, so on_decide_policy drops them without
// launching anything.
bool is_external_link(const char* uri) {
    return uri != nullptr &&
           (g_str_has_prefix(uri, "http://") || g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "mailto:"));
}

// Links the user follows out of the front end open in the desktop's own handler, never in the view.
void open_externally(const char* uri) {
    GError* error = nullptr;
    // A failed launch goes unreported: the error is only freed and the link does not open.
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) g_clear_error(&error);
}

// Holds WebKit's reply object until the command answers, from whichever thread it answers.
class PendingReply {
public:
    // Takes a reference of its own on both, since the answer may come after on_message has
    // returned.
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : m_reply(webkit_script_message_reply_ref(reply)), m_context(GObjectPtr<JSCContext>::ref(context)) {}
    ~PendingReply() { webkit_script_message_reply_unref(m_reply); }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    // Main thread.
    void answer(const std::string& text) {
        // The page gets the reply as a JavaScript string, made in the context its message came
        // from.
        const auto v = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(m_context.get(), text.c_str()));
        webkit_script_message_reply_return_value(m_reply, v.get());
    }

private:
    WebKitScriptMessageReply* m_reply;
    GObjectPtr<JSCContext> m_context;
};

Reply::Sink make_reply_sink(WebKitScriptMessageReply* reply, JSCContext* context, Json id) {
    // WebKit's reply and the script context belong to the main thread, but the last owner of the reply may be a
    // worker (a command's reply is dropped where the command ends).
    const auto pending = shared_released_on_main(std::make_unique<PendingReply>(reply, context));
    // The reply text is built on the calling thread; only the finished string and a share of the
    // pending reply cross to the main one.
    return [pending, id = std::move(id)](bool ok, const Json& result) {
        using Job = std::pair<std::shared_ptr<PendingReply>, std::string>;
        // Null stands for the default main context. On the thread that owns it the job runs at
        // once, inside this call; from another thread it is queued. The destroy callback frees the
        // Job after its single run, and also if its source is removed before it ran.
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* job = static_cast<Job*>(data);
                job->first->answer(job->second);
                return G_SOURCE_REMOVE;
            },
            new Job(pending, make_bridge_reply(id, ok, result)), [](gpointer data) { delete static_cast<Job*>(data); });
    };
}

}  // namespace

WebWindow::WebWindow(WindowConfig config, InvokeRouter router, std::function<void()> on_destroyed)
    : m_config(std::move(config)), m_router(std::move(router)), m_on_destroyed(std::move(on_destroyed)) {}

WebWindow::~WebWindow() {
    // Disconnecting first keeps the destroy below from reaching on_window_destroy, so
    // m_on_destroyed does not run for a window that its owner deletes.
    m_signals.clear();
    if (m_window != nullptr) gtk_widget_destroy(GTK_WIDGET(m_window));
}

std::unique_ptr<WebWindow> WebWindow::create(WebRuntime& runtime, const WindowConfig& config, InvokeRouter router,
                                             std::function<void()> on_destroyed) {
    // make_unique cannot reach the private constructor. The object must keep its address, because
    // build() hands it to the signal handlers.
    std::unique_ptr<WebWindow> w(new WebWindow(config, std::move(router), std::move(on_destroyed)));
    w->build(runtime);
    return w;
}

void WebWindow::build(WebRuntime& runtime) {
    m_content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    // Registered in the bridge's script world only, so the page's own scripts do not see the
    // handler; the relay script, which runs in that world, does.
    webkit_user_content_manager_register_script_message_handler_with_reply(m_content.get(), k_bridge_handler,
                                                                           k_bridge_world);
    // WebKit emits this signal with the handler's name as its detail, so the part after "::" must
    // equal k_bridge_handler or no message arrives.
    m_signals.push_back(
        connect_signal(m_content.get(), "script-message-with-reply-received::orlavinth", &WebWindow::on_message, this));
    install_scripts(runtime.page_script());

    const auto owned_settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    WebKitSettings* settings = owned_settings.get();
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // Being set is enough: even an empty value turns the inspector on.
    webkit_settings_set_enable_developer_extras(settings, g_getenv("ORLAVINTH_DEVTOOLS") != nullptr);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    disable_hidden_page_throttling(settings);

    // The context, content manager and automation flag can be given only at construction.
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", runtime.context(),
                                          "user-content-manager", m_content.get(), "settings", settings,
                                          "is-controlled-by-automation", runtime.automation() ? TRUE : FALSE, nullptr));
    m_signals.push_back(connect_signal(m_view, "decide-policy", &WebWindow::on_decide_policy, this));
    m_signals.push_back(connect_signal(m_view, "create", &WebWindow::on_create, this));
    m_signals.push_back(connect_signal(m_view, "close", &WebWindow::on_close, this));

    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // The new view's reference is floating; the window takes it here and owns the view from then
    // on.
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    m_signals.push_back(connect_signal(m_window, "destroy", &WebWindow::on_window_destroy, this));
    // Comes before the window is shown or realized, as a visual set later would not take effect.
    apply_window_settings();

    // The slash is added here, so a configured "a.html" needs none of its own.
    const std::string url = std::string(k_asset_origin) + "/" + m_config.url;
    webkit_web_view_load_uri(m_view, url.c_str());

    gtk_widget_show(GTK_WIDGET(m_view));
    if (m_config.visible)
        gtk_widget_show(GTK_WIDGET(m_window));
    else
        gtk_widget_realize(GTK_WIDGET(m_window));  // a hidden page still needs a viewport
}

void WebWindow::install_scripts(const std::string& extra_page_script) {
    // Keeps both scripts out of pages of other origins. The pattern repeats k_asset_origin and has
    // to change with it.
    const char* const allow[] = {"orlavinth-app://localhost/*", nullptr};
    WebKitUserScript* relay =
        webkit_user_script_new_for_world(bridge_relay_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, k_bridge_world, allow, nullptr);
    webkit_user_content_manager_add_script(m_content.get(), relay);
    webkit_user_script_unref(relay);

    // This one runs in the page's own world, at document start and so ahead of the page's scripts.
    // The extra script follows the identity and can rely on it.
    const std::string identity = window_identity_script(m_config.label) + extra_page_script;
    WebKitUserScript* id_script = webkit_user_script_new(identity.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(m_content.get(), id_script);
    webkit_user_script_unref(id_script);
}

void WebWindow::apply_window_settings() {
    GtkWindow* w = m_window;
    gtk_window_set_title(w, m_config.title.c_str());
    gtk_window_set_default_size(w, m_config.width, m_config.height);
    gtk_window_set_resizable(w, m_config.resizable ? TRUE : FALSE);
    // GTK sizes a window that is not resizable by its size request and ignores the default size.
    if (!m_config.resizable) gtk_widget_set_size_request(GTK_WIDGET(w), m_config.width, m_config.height);
    // One bound is enough: a min_width of 400 alone gives hints of 400 by 0.
    if (m_config.min_width || m_config.min_height) {
        GdkGeometry hints{};
        hints.min_width = m_config.min_width.value_or(0);
        hints.min_height = m_config.min_height.value_or(0);
        gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_decorated(w, m_config.decorations ? TRUE : FALSE);
    gtk_window_set_keep_above(w, m_config.always_on_top ? TRUE : FALSE);
    gtk_window_set_skip_taskbar_hint(w, m_config.skip_taskbar ? TRUE : FALSE);
    gtk_window_set_skip_pager_hint(w, m_config.skip_taskbar ? TRUE : FALSE);
    gtk_window_set_focus_on_map(w, m_config.focus ? TRUE : FALSE);
    if (m_config.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    // Three layers have to let the desktop through: the window's visual needs an alpha channel,
    // GTK must not paint its background, and the web view's own background must be clear. Where
    // the screen has no such visual, the default one stays.
    if (m_config.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(w));
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(w), rgba);
        gtk_widget_set_app_paintable(GTK_WIDGET(w), TRUE);
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(m_view, &clear);
    }
}

void WebWindow::run_script(const std::string& script) {
    // The view is gone once the window was destroyed; the script is then dropped.
    if (m_view == nullptr) return;
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

gboolean WebWindow::on_message(WebKitUserContentManager* /*ucm*/, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    // Only the front end's own pages may call the core.
    if (!is_own_origin(webkit_web_view_get_uri(w->m_view)) || !jsc_value_is_string(value)) {
        webkit_script_message_reply_return_error_message(reply, "not allowed");
        return TRUE;
    }
    GCharPtr text(jsc_value_to_string(value));
    auto request = parse_bridge_request(text.get());
    if (!request) {
        webkit_script_message_reply_return_error_message(reply, request.error().message().c_str());
        return TRUE;
    }

    // The id is copied into the sink, which pairs the later answer with this request however many
    // are open.
    Reply::Sink sink = make_reply_sink(reply, jsc_value_get_context(value), request->id);
    w->m_router(Invocation{std::move(request->command), std::move(request->payload), w->m_config.label,
                           Reply(std::move(sink))});
    return TRUE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer /*self*/) {
    // A response decision is not a navigation decision, so the cast below would be invalid for it;
    // FALSE leaves it to WebKit's default handling.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A request for a new window does not pass here even for our own origin; it is ignored below.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_origin(uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // A clicked https link opens on the desktop and is ignored in the view. The same navigation
    // started by script without a user gesture is only ignored.
    if (webkit_navigation_action_is_user_gesture(action) && is_external_link(uri)) open_externally(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget* WebWindow::on_create(WebKitWebView* /*view*/, WebKitNavigationAction* /*action*/, gpointer /*self*/) {
    // Null refuses the new view, so window.open() yields no window.
    return nullptr;
}

void WebWindow::on_close(WebKitWebView* /*view*/, gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    // Destroying the window emits "destroy", so the cleanup and the callback happen in
    // on_window_destroy.
    if (w->m_window != nullptr) gtk_widget_destroy(GTK_WIDGET(w->m_window));
}

void WebWindow::on_window_destroy(GtkWidget* /*widget*/, gpointer self) {
    auto* w = static_cast<WebWindow*>(self);
    w->m_signals.clear();
    w->m_window = nullptr;
    w->m_view = nullptr;
    // Runs last, when window() and view() already return null and run_script() does nothing.
    if (w->m_on_destroyed) w->m_on_destroyed();
}

}  // namespace orlavinth::platform::gtk
