// The application builder's run on GTK: windows from the configuration, the bridge router, events.
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <system_error>

#include "base/logging.hpp"
#include "base/runtime.hpp"
#include "base/threads.hpp"
#include "platform/app_builder.hpp"
#include "platform/call_queue.hpp"
#include "platform/dirs.hpp"
#include "platform/event_hub.hpp"
#include "platform/linux/bridge_scripts.hpp"
#include "platform/linux/gdk_monitors.hpp"
#include "platform/linux/gtk_native_window.hpp"
#include "platform/linux/main_loop.hpp"
#include "platform/linux/web_runtime.hpp"
#include "platform/linux/web_window.hpp"
#include "platform/permissions.hpp"
#include "platform/plugin_commands.hpp"
#include "platform/plugins/event_module.hpp"
#include "platform/test_hooks.hpp"

namespace orlavinth::platform {
namespace {

std::atomic<int> g_exit_code{0};

class GtkApp;
// The application whose event loop runs; main thread only.
GtkApp* g_running = nullptr;

class GtkApp final : public WindowControl {
public:
    ~GtkApp() override {
        // Our handlers go before the windows they watch.
        m_watches.clear();
        m_native.clear();
        m_windows.clear();
    }

    GtkApp(const AppConfig& config, std::vector<Plugin>& plugins, InvokeHandler& invoke, StateRegistry& states,
           std::string page_script, const std::vector<std::string>& args)
        : m_config(config),
          m_plugins(plugins),
          m_invoke(invoke),
          m_page_script(std::move(page_script)),
          m_hub(m_loop),
          m_handle(m_hub, states, m_loop, this, &args),
          m_events(plugins::event_module()) {
        states.manage(m_close_listeners);
    }

    bool show(std::string_view label) override {
        return with_window(label, [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
    }
    bool unminimize(std::string_view label) override {
        return with_window(label, [](GtkWindow* w) { gtk_window_deiconify(w); });
    }
    bool set_focus(std::string_view label) override {
        return with_window(label, [](GtkWindow* w) { gtk_window_present(w); });
    }

    std::vector<std::string> labels() const override {
        std::vector<std::string> out;
        for (const std::string& label : m_order)
            if (const auto it = m_windows.find(label); it != m_windows.end() && it->second->window() != nullptr)
                out.push_back(label);
        return out;
    }
    NativeWindow* find(std::string_view label) override {
        const auto it = m_windows.find(std::string(label));
        if (it == m_windows.end() || it->second->window() == nullptr) return nullptr;
        const auto native = m_native.find(it->first);
        return native == m_native.end() ? nullptr : native->second.get();
    }
    std::vector<MonitorInfo> monitors() const override { return gtk::all_monitors(); }
    std::optional<MonitorInfo> primary_monitor() const override { return gtk::primary_monitor(); }
    std::optional<MonitorInfo> monitor_at(PhysicalPoint point) const override { return gtk::monitor_at(point); }
    std::optional<PhysicalPoint> cursor_position() const override { return gtk::pointer_position(); }
    void add_observer(WindowObserver& observer) override { m_observers.push_back(&observer); }

    // Ends the event loop once no call is being handled. Main thread.
    void quit() {
        m_calls.when_idle([] { gtk_main_quit(); });
    }

    // The event loop has ended; the windows still exist.
    void exiting() {
        for (WindowObserver* o : m_observers) o->app_exiting();
    }

    Result<void> start(SetupHook& setup) {
        for (const Plugin& p : m_plugins)
            if (p.init)
                if (auto r = p.init(m_handle); !r) return std::move(r).context("plugin " + p.name + " failed");

        const auto data = user_data_dir() / m_config.identifier / "webview";
        const auto cache = user_cache_dir() / m_config.identifier / "webview";
        gtk::WebRuntimeOptions options{data.string(),
                                       cache.string(),
                                       "orlavinth",
                                       m_config.version,
                                       g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr,
                                       m_page_script};
        m_web = std::make_unique<gtk::WebRuntime>(options);
        m_web->set_automation_view([this]() -> WebKitWebView* {
            auto it = m_windows.find("main");
            return it == m_windows.end() ? nullptr : it->second->view();
        });

        for (const WindowConfig& wc : m_config.windows) create_window(wc);
        if (setup)
            if (auto r = setup(m_handle); !r) return r;
        return {};
    }

private:
    template <typename F>
    bool with_window(std::string_view label, F&& fn) {
        const auto it = m_windows.find(std::string(label));
        if (it == m_windows.end() || it->second->window() == nullptr) return false;
        fn(it->second->window());
        return true;
    }

    // What we connect to one window: its label for the handlers, and the connections themselves.
    struct Watch {
        GtkApp* app;
        std::string label;
        std::vector<gtk::SignalConnection> signals;
    };

    void create_window(const WindowConfig& wc) {
        const std::string label = wc.label;
        auto window = gtk::WebWindow::create(
            *m_web, wc, [this](Invocation inv) { m_calls.deliver(std::move(inv)); },
            [this, label] { on_window_gone(label); });
        gtk::WebWindow* raw = window.get();
        m_hub.attach_window(
            label, [raw](const std::string& literal) { raw->run_script(gtk::event_delivery_script(literal)); });
        m_native.emplace(
            label, std::make_unique<gtk::GtkNativeWindow>(raw->window(), wc.always_on_top ? Switch::on : Switch::off));
        watch(*raw);
        m_windows.emplace(label, std::move(window));
        m_order.push_back(label);
        for (WindowObserver* o : m_observers) o->window_created(label);
    }

    void watch(gtk::WebWindow& window) {
        auto w = std::make_unique<Watch>(Watch{this, window.label(), {}});
        GtkWindow* gw = window.window();
        for (const char* signal : {"configure-event", "window-state-event"})
            w->signals.push_back(gtk::connect_signal(gw, signal, &GtkApp::on_window_event, w.get()));
        for (const char* signal : {"map", "unmap"})
            w->signals.push_back(gtk::connect_signal(gw, signal, &GtkApp::on_map_change, w.get()));
        w->signals.push_back(gtk::connect_signal(gw, "delete-event", &GtkApp::on_delete, w.get()));
        w->signals.push_back(gtk::connect_signal(window.view(), "load-changed", &GtkApp::on_load_changed, w.get()));
        m_watches[window.label()] = std::move(w);
    }

    void changed(const std::string& label) {
        for (WindowObserver* o : m_observers) o->window_changed(label);
    }

    static gboolean on_window_event(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer data) {
        auto* w = static_cast<Watch*>(data);
        w->app->changed(w->label);
        return FALSE;
    }
    static void on_map_change(GtkWidget* /*widget*/, gpointer data) {
        auto* w = static_cast<Watch*>(data);
        w->app->changed(w->label);
    }
    // A page that listens for close requests decides itself; any other window closes. While a call is being
    // handled (it may have come from this window) the close waits until the calls are done.
    static gboolean on_delete(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer data) {
        auto* w = static_cast<Watch*>(data);
        GtkApp* app = w->app;
        if (app->m_calls.handling()) {
            app->m_calls.when_idle([app, label = w->label] {
                if (!app->ask_page_to_close(label))
                    app->with_window(label, [](GtkWindow* window) { gtk_widget_destroy(GTK_WIDGET(window)); });
            });
            return TRUE;
        }
        return app->ask_page_to_close(w->label) ? TRUE : FALSE;
    }
    // Whether the page listens for close requests; it has then been asked.
    bool ask_page_to_close(const std::string& label) {
        if (!m_close_listeners->any(label)) return false;
        (void)m_hub.emit_to(label, k_close_requested_event, Json{{"label", label}});
        return true;
    }
    // A new document has none of the old one's listeners.
    static void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) {
        auto* w = static_cast<Watch*>(data);
        if (event == WEBKIT_LOAD_COMMITTED) w->app->m_close_listeners->forget(w->label);
    }

    void on_window_gone(const std::string& label) {
        m_hub.detach_window(label);
        m_close_listeners->forget(label);
        // Still inside the window's "destroy": the instance lives, so our handlers can be disconnected now.
        m_watches.erase(label);
        for (WindowObserver* o : m_observers) o->window_destroyed(label);
        // The window is already destroyed by GTK; drop our owners after this signal returns (a command may
        // still be inside the native window's destroy()), and never under a call being handled.
        m_loop.post([this, label] {
            m_calls.when_idle([this, label] {
                m_native.erase(label);
                m_windows.erase(label);
                if (m_windows.empty()) gtk_main_quit();
            });
        });
    }

    void route(Invocation inv) {
        if (inv.command.rfind("plugin:", 0) == 0) {
            // The test hooks exist only in test runs and stand outside the capability.
            const bool test_hook = inv.command.rfind("plugin:test-hooks|", 0) == 0 && test_hooks_enabled();
            if (auto refused = check_plugin_permission(inv.window, inv.command); refused && !test_hook) {
                inv.reply.error(*refused);
                return;
            }
            if (dispatch_plugin(*m_events.commands, m_handle, inv)) return;
            for (const Plugin& p : m_plugins)
                if (p.commands && dispatch_plugin(*p.commands, m_handle, inv)) return;
        } else if (m_invoke && m_invoke(m_handle, inv)) {
            return;
        }
        inv.reply.error("Command " + inv.command + " not found");
    }

    const AppConfig& m_config;
    std::vector<Plugin>& m_plugins;
    InvokeHandler& m_invoke;
    std::string m_page_script;
    gtk::GtkMainLoop m_loop;
    EventHub m_hub;
    AppHandle m_handle;
    // The pages deciding their windows' closes; the event module finds them among the managed states.
    std::shared_ptr<plugins::CloseListeners> m_close_listeners = std::make_shared<plugins::CloseListeners>();
    Plugin m_events;
    CallQueue m_calls{[this](Invocation inv) { route(std::move(inv)); }};
    std::unique_ptr<gtk::WebRuntime> m_web;
    std::map<std::string, std::unique_ptr<gtk::WebWindow>> m_windows;
    std::map<std::string, std::unique_ptr<gtk::GtkNativeWindow>, std::less<>> m_native;
    std::map<std::string, std::unique_ptr<Watch>> m_watches;
    std::vector<std::string> m_order;
    std::vector<WindowObserver*> m_observers;
};

}  // namespace

int AppBuilder::run(const AppConfig& config) {
    gtk_init(nullptr, nullptr);
    GtkApp app(config, m_plugins, m_invoke, m_states, m_page_script, m_args);
    if (auto started = app.start(m_setup); !started) {
        std::fprintf(stderr, "Failed to setup app: %s\n", started.error().chain().c_str());
        return 101;
    }
    g_running = &app;
    gtk_main();
    g_running = nullptr;
    app.exiting();
    // Work of ours that is still running (a capture, a download) holds this run's handle: it is told to stop and
    // given a moment to end while the handle is still valid.
    runtime::begin_shutdown();
    if (!threads::wait_until_none_running(std::chrono::seconds(3)))
        logging::warn("orlavinth::platform", "work still running at the end of the run");
    return g_exit_code.load();
}

void request_exit(const AppHandle& app, int code) {
    g_exit_code.store(code);
    app.main_loop().post([] {
        if (g_running != nullptr) {
            g_running->quit();
        } else {
            gtk_main_quit();
        }
    });
}

}  // namespace orlavinth::platform
