/*
 * Turns the JSON configuration text into an AppConfig in one pass: identity and package first,
 * then one parse_window call for each entry of app.windows. Required keys are read with at(),
 * which throws when they are absent, and optional ones with value(), which supplies a default. The
 * single catch covers parse_window too, so a caller gets a complete configuration or an Error.
 */
#include "platform/app_config.hpp"

namespace orlavinth::platform {
namespace {

// The label is the only key a window must have.
WindowConfig parse_window(const Json& w) {
    WindowConfig c;
    c.label = w.at("label").get<std::string>();
    c.url = w.value("url", "index.html");
    c.title = w.value("title", "");
    // Passing the member's own value as the default keeps the defaults in WindowConfig alone. A
    // key that is present with an unconvertible type still throws.
    c.width = w.value("width", c.width);
    c.height = w.value("height", c.height);
    // Stays empty when the key is absent, so "no minimum" differs from a minimum of 0.
    if (w.contains("minWidth")) c.min_width = w.at("minWidth").get<int>();
    if (w.contains("minHeight")) c.min_height = w.at("minHeight").get<int>();
    c.center = w.value("center", c.center);
    c.resizable = w.value("resizable", c.resizable);
    c.decorations = w.value("decorations", c.decorations);
    c.transparent = w.value("transparent", c.transparent);
    c.visible = w.value("visible", c.visible);
    c.focus = w.value("focus", c.focus);
    c.always_on_top = w.value("alwaysOnTop", c.always_on_top);
    c.skip_taskbar = w.value("skipTaskbar", c.skip_taskbar);
    c.shadow = w.value("shadow", c.shadow);
    return c;
}

}  // namespace

Result<AppConfig> parse_app_config(std::string_view text) {
    try {
        const Json doc = Json::parse(text);
        AppConfig config;
        config.product_name = doc.at("productName").get<std::string>();
        config.version = doc.at("version").get<std::string>();
        config.identifier = doc.at("identifier").get<std::string>();
        const Json& pkg = doc.at("package");
        config.package = {pkg.at("name").get<std::string>(), pkg.at("version").get<std::string>(),
                          pkg.value("authors", ""), pkg.value("description", "")};
        for (const Json& w : doc.at("app").at("windows")) config.windows.push_back(parse_window(w));
        config.plugins = doc.value("plugins", Json::object());
        config.settings = doc.value("settings", Json::object());
        // A missing bundle acts as an empty object, so the second look-up yields an empty list.
        config.external_bins = doc.value("bundle", Json::object()).value("externalBin", std::vector<std::string>{});
        return config;
    } catch (const Json::exception& e) {
        return Error(std::string("invalid built-in configuration: ") + e.what());
    }
}

}  // namespace orlavinth::platform
