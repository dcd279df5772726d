#include <libayatana-appindicator/app-indicator.h>

#include <mutex>
#include <set>
#include <string_view>

#include "base/logging.hpp"
#include "platform/linux/gobject.hpp"
#include "platform/tray.hpp"

namespace orlavinth::platform {
namespace {

constexpr std::string_view k_tray_target = "orlavinth::platform::tray";

// libayatana-appindicator asks for its host's proxy on a session connection of its own that it may not have yet
// when the host's name is seen first (likelier the busier the machine): GLib then reports this, no proxy is made
// and the item never registers with the host. The report is the only sign of it, so it makes the indicator anew.
constexpr std::string_view k_host_seen_too_early =
    "g_dbus_proxy_new: assertion 'G_IS_DBUS_CONNECTION (connection)' failed";

class AppIndicatorTray;

// The trays that are built; main thread only.
std::set<AppIndicatorTray*>& live_trays() {
    static std::set<AppIndicatorTray*> trays;
    return trays;
}

gboolean renew_live_trays(gpointer /*unused*/);

void on_gio_critical(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer /*unused*/) {
    g_log_default_handler(domain, level, message, nullptr);
    // Any thread may report; the trays are renewed on the main thread, after the indicator's callback returned.
    if (message != nullptr && message == k_host_seen_too_early) g_idle_add(&renew_live_trays, nullptr);
}

void watch_for_host_seen_too_early() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_log_set_handler("GLib-GIO",
                          static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                          &on_gio_critical, nullptr);
    });
}

class AppIndicatorTray final : public Tray {
public:
    AppIndicatorTray(TraySpec spec, std::function<void(const std::string&)> on_menu, std::function<void()> on_activate)
        : m_spec(std::move(spec)), m_on_menu(std::move(on_menu)), m_on_activate(std::move(on_activate)) {}

    Result<void> build() {
        m_menu = gtk::GObjectPtr<GtkMenu>::adopt(GTK_MENU(g_object_ref_sink(gtk_menu_new())));
        for (const TrayMenuItem& item : m_spec.items) {
            GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
            g_object_set_data_full(G_OBJECT(entry), "orlavinth-id", g_strdup(item.id.c_str()), g_free);
            g_signal_connect(entry, "activate", G_CALLBACK(&AppIndicatorTray::on_item), this);
            gtk_menu_shell_append(GTK_MENU_SHELL(m_menu.get()), entry);
            if (m_first_item == nullptr) m_first_item = entry;
        }
        gtk_widget_show_all(GTK_WIDGET(m_menu.get()));
        if (auto made = make_indicator(nullptr); !made) return made;
        live_trays().insert(this);
        return {};
    }

    // The indicator goes; the menu and its exported copy stay for the next one.
    void renew() {
        gboolean connected = FALSE;
        if (m_indicator) g_object_get(m_indicator.get(), "connected", &connected, nullptr);
        if (connected) return;  // the report was not about this one
        logging::debug(k_tray_target, "the tray host was seen before the session bus; making the tray icon again");
        GObject* menu_server = nullptr;
        if (m_indicator) g_object_get(m_indicator.get(), "dbus-menu-server", &menu_server, nullptr);
        retire_indicator();
        if (auto made = make_indicator(menu_server); !made)
            logging::error(k_tray_target, "failed to build tray icon: " + made.error().message());
        if (menu_server != nullptr) g_object_unref(menu_server);
    }

    ~AppIndicatorTray() override {
        live_trays().erase(this);
        retire_indicator();
        if (m_menu) gtk_widget_destroy(GTK_WIDGET(m_menu.get()));  // the member drops our reference
    }

private:
    Result<void> make_indicator(GObject* menu_server) {
        const std::string icon = m_spec.icon ? m_spec.icon->string() : "";
        m_indicator = gtk::GObjectPtr<AppIndicator>::adopt(
            app_indicator_new(m_spec.id.c_str(), icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
        if (!m_indicator) return Error("the tray icon could not be created");
        app_indicator_set_title(m_indicator.get(), m_spec.tooltip.c_str());
        // The menu keeps the object path it is exported at, which a second export there could not take.
        if (menu_server != nullptr) g_object_set(m_indicator.get(), "dbus-menu-server", menu_server, nullptr);
        app_indicator_set_menu(m_indicator.get(), m_menu.get());
        // Hosts that report a primary click on the icon send it to this item's target.
        if (m_first_item != nullptr) app_indicator_set_secondary_activate_target(m_indicator.get(), m_first_item);
        app_indicator_set_status(m_indicator.get(), APP_INDICATOR_STATUS_ACTIVE);
        return {};
    }

    // Disposed at once, not at its last reference: a callback still pending may hold one for ever, and its item
    // must leave the bus before another takes its place. Its dispose does not forget the menu server it
    // releases, so the server is taken from it first and a second dispose at the last reference finds none.
    void retire_indicator() {
        if (!m_indicator) return;
        app_indicator_set_status(m_indicator.get(), APP_INDICATOR_STATUS_PASSIVE);
        g_object_set(m_indicator.get(), "dbus-menu-server", nullptr, nullptr);
        g_object_run_dispose(G_OBJECT(m_indicator.get()));
        m_indicator.reset();
    }

    static void on_item(GtkMenuItem* entry, gpointer self) {
        auto* tray = static_cast<AppIndicatorTray*>(self);
        const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(entry), "orlavinth-id"));
        if (id != nullptr && tray->m_on_menu) tray->m_on_menu(id);
    }

    TraySpec m_spec;
    std::function<void(const std::string&)> m_on_menu;
    std::function<void()> m_on_activate;
    gtk::GObjectPtr<AppIndicator> m_indicator;
    gtk::GObjectPtr<GtkMenu> m_menu;
    GtkWidget* m_first_item = nullptr;
};

gboolean renew_live_trays(gpointer /*unused*/) {
    for (AppIndicatorTray* tray : live_trays()) tray->renew();
    return G_SOURCE_REMOVE;
}

}  // namespace

Result<std::unique_ptr<Tray>> build_tray(const TraySpec& spec, std::function<void(const std::string&)> on_menu,
                                         std::function<void()> on_activate) {
    watch_for_host_seen_too_early();
    auto tray = std::make_unique<AppIndicatorTray>(spec, std::move(on_menu), std::move(on_activate));
    if (auto built = tray->build(); !built) return std::move(built).error();
    return std::unique_ptr<Tray>(std::move(tray));
}

}  // namespace orlavinth::platform
