// The application builder's run on GTK: windows from the configuration, the bridge router, events.
#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <system_error>

#include "platform/app_builder.hpp"
#include "platform/dirs.hpp"
#include "platform/event_hub.hpp"
#include "platform/linux/bridge_scripts.hpp"
#include "platform/linux/main_loop.hpp"
#include "platform/linux/web_runtime.hpp"
#include "platform/linux/web_window.hpp"
#include "platform/permissions.hpp"
#include "platform/test_hooks.hpp"

namespace orlavinth::platform {
namespace {

std::atomic<int> g_exit_code{0};

// Calls of the event plug-in: windows talk to each other and to the core's listeners.
bool event_plugin(EventHub& hub, Invocation& inv) {
    const std::string_view cmd = inv.command;
    const Json* args = std::get_if<Json>(&inv.payload);
    const Json empty = Json::object();
    const Json& a = (args != nullptr && args->is_object()) ? *args : empty;
    if (cmd == "plugin:event|emit" || cmd == "plugin:event|emit_to") {
        const std::string event = a.value("event", "");
        const Json payload = a.value("payload", Json());
        Result<void> sent = cmd == "plugin:event|emit" ? hub.emit(event, payload)
                                                       : hub.emit_to(a.value("target", ""), event, payload);
        if (sent)
            inv.reply.ok(nullptr);
        else
            inv.reply.error(sent.error().message());
        return true;
    }
    // Page-side listeners live in the page; these only acknowledge.
    if (cmd == "plugin:event|listen" || cmd == "plugin:event|unlisten") {
        inv.reply.ok(a.value("handler", Json()));
        return true;
    }
    return false;
}

class GtkApp final : public WindowControl {
public:
    GtkApp(const AppConfig& config, std::vector<Plugin>& plugins, InvokeHandler& invoke, StateRegistry& states,
           std::string page_script)
        : m_config(config),
          m_plugins(plugins),
          m_invoke(invoke),
          m_page_script(std::move(page_script)),
          m_hub(m_loop),
          m_handle(m_hub, states, m_loop, this) {}

    bool show(std::string_view label) override {
        return with_window(label, [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
    }
    bool unminimize(std::string_view label) override {
        return with_window(label, [](GtkWindow* w) { gtk_window_deiconify(w); });
    }
    bool set_focus(std::string_view label) override {
        return with_window(label, [](GtkWindow* w) { gtk_window_present(w); });
    }

    Result<void> start(SetupHook& setup) {
        for (const Plugin& p : m_plugins)
            if (p.init)
                if (auto r = p.init(m_handle); !r) return std::move(r).context("plugin " + p.name + " failed");

        const auto data = user_data_dir() / m_config.identifier / "webview";
        const auto cache = user_cache_dir() / m_config.identifier / "webview";
        gtk::WebRuntimeOptions options{data.string(), cache.string(), "orlavinth", m_config.version,
                                       g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr, m_page_script};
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

    void create_window(const WindowConfig& wc) {
        const std::string label = wc.label;
        auto window = gtk::WebWindow::create(
            *m_web, wc, [this](Invocation inv) { route(std::move(inv)); },
            [this, label] { on_window_gone(label); });
        gtk::WebWindow* raw = window.get();
        m_hub.attach_window(label, [raw](const std::string& literal) {
            raw->run_script(gtk::event_delivery_script(literal));
        });
        m_windows.emplace(label, std::move(window));
    }

    void on_window_gone(const std::string& label) {
        m_hub.detach_window(label);
        // The window is already destroyed by GTK; drop our owner after this signal returns.
        m_loop.post([this, label] {
            m_windows.erase(label);
            if (m_windows.empty()) gtk_main_quit();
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
            if (event_plugin(m_hub, inv)) return;
            for (const Plugin& p : m_plugins)
                if (p.commands && p.commands(m_handle, inv)) return;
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
    std::unique_ptr<gtk::WebRuntime> m_web;
    std::map<std::string, std::unique_ptr<gtk::WebWindow>> m_windows;
};

}  // namespace

int AppBuilder::run(const AppConfig& config) {
    gtk_init(nullptr, nullptr);
    GtkApp app(config, m_plugins, m_invoke, m_states, m_page_script);
    if (auto started = app.start(m_setup); !started) {
        std::fprintf(stderr, "Failed to setup app: %s\n", started.error().chain().c_str());
        return 101;
    }
    gtk_main();
    return g_exit_code.load();
}

void request_exit(const AppHandle& app, int code) {
    g_exit_code.store(code);
    app.main_loop().post([] { gtk_main_quit(); });
}

}  // namespace orlavinth::platform
