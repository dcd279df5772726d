// The one web context of the application: persistent website data shared by every view, the asset
// scheme that serves the embedded front end, and WebDriver automation when a test asks for it.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/linux/gobject.hpp"

namespace orlavinth::platform::gtk {

// The front end's origin. Stable: localStorage and IndexedDB belong to it.
inline constexpr const char* k_asset_scheme = "orlavinth-app";
inline constexpr const char* k_asset_origin = "orlavinth-app://localhost";

struct WebRuntimeOptions {
    std::string data_dir;   // website data (localStorage, IndexedDB)
    std::string cache_dir;  // HTTP cache
    std::string app_name;   // reported to WebDriver clients as the browser name
    std::string app_version;
    bool automation = false;
    std::string page_script;  // extra script for every page's own world (tests and benchmarks only)
};

// Main thread only.
class WebRuntime {
public:
    explicit WebRuntime(const WebRuntimeOptions& options);
    WebRuntime(const WebRuntime&) = delete;
    WebRuntime& operator=(const WebRuntime&) = delete;

    WebKitWebContext* context() const { return m_context.get(); }
    bool automation() const { return m_automation; }
    const std::string& page_script() const { return m_page_script; }

    // The view a WebDriver session gets when it asks for a browsing context.
    void set_automation_view(std::function<WebKitWebView*()> provider) { m_automation_view = std::move(provider); }

private:
    static void on_automation_started(WebKitWebContext* ctx, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_create_web_view(WebKitAutomationSession* session, gpointer self);

    GObjectPtr<WebKitWebsiteDataManager> m_data_manager;
    GObjectPtr<WebKitWebContext> m_context;
    bool m_automation;
    std::string m_app_name;
    std::string m_app_version;
    std::string m_page_script;
    std::function<WebKitWebView*()> m_automation_view;
    SignalConnection m_automation_started;
};

// True when the URI belongs to the front end's origin.
bool is_own_origin(const char* uri);

}  // namespace orlavinth::platform::gtk
