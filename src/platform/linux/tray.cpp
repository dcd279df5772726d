#include <libayatana-appindicator/app-indicator.h>

#include "platform/linux/gobject.hpp"
#include "platform/tray.hpp"

namespace orlavinth::platform {
namespace {

class AppIndicatorTray final : public Tray {
public:
    AppIndicatorTray(std::function<void(const std::string&)> on_menu, std::function<void()> on_activate)
        : m_on_menu(std::move(on_menu)), m_on_activate(std::move(on_activate)) {}

    Result<void> build(const TraySpec& spec) {
        const std::string icon = spec.icon ? spec.icon->string() : "";
        m_indicator = gtk::GObjectPtr<AppIndicator>::adopt(
            app_indicator_new(spec.id.c_str(), icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
        if (!m_indicator) return Error("the tray icon could not be created");
        app_indicator_set_title(m_indicator.get(), spec.tooltip.c_str());

        m_menu = gtk::GObjectPtr<GtkMenu>::adopt(GTK_MENU(g_object_ref_sink(gtk_menu_new())));
        for (const TrayMenuItem& item : spec.items) {
            GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
            g_object_set_data_full(G_OBJECT(entry), "orlavinth-id", g_strdup(item.id.c_str()), g_free);
            g_signal_connect(entry, "activate", G_CALLBACK(&AppIndicatorTray::on_item), this);
            gtk_menu_shell_append(GTK_MENU_SHELL(m_menu.get()), entry);
            if (m_first_item == nullptr) m_first_item = entry;
        }
        gtk_widget_show_all(GTK_WIDGET(m_menu.get()));
        app_indicator_set_menu(m_indicator.get(), m_menu.get());
        // Hosts that report a primary click on the icon send it to this item's target.
        if (m_first_item != nullptr) app_indicator_set_secondary_activate_target(m_indicator.get(), m_first_item);
        app_indicator_set_status(m_indicator.get(), APP_INDICATOR_STATUS_ACTIVE);
        return {};
    }

    ~AppIndicatorTray() override {
        if (m_indicator) app_indicator_set_status(m_indicator.get(), APP_INDICATOR_STATUS_PASSIVE);
        if (m_menu) gtk_widget_destroy(GTK_WIDGET(m_menu.get()));  // the member drops our reference
    }

private:
    static void on_item(GtkMenuItem* entry, gpointer self) {
        auto* tray = static_cast<AppIndicatorTray*>(self);
        const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(entry), "orlavinth-id"));
        if (id != nullptr && tray->m_on_menu) tray->m_on_menu(id);
    }

    std::function<void(const std::string&)> m_on_menu;
    std::function<void()> m_on_activate;
    gtk::GObjectPtr<AppIndicator> m_indicator;
    gtk::GObjectPtr<GtkMenu> m_menu;
    GtkWidget* m_first_item = nullptr;
};

}  // namespace

Result<std::unique_ptr<Tray>> build_tray(const TraySpec& spec, std::function<void(const std::string&)> on_menu,
                                         std::function<void()> on_activate) {
    auto tray = std::make_unique<AppIndicatorTray>(std::move(on_menu), std::move(on_activate));
    if (auto built = tray->build(spec); !built) return std::move(built).error();
    return std::unique_ptr<Tray>(std::move(tray));
}

}  // namespace orlavinth::platform
