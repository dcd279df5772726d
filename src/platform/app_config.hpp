// The built-in configuration: identity, package information and the window table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::platform {

struct WindowConfig {
    std::string label;
    std::string url;  // relative to the front end's origin, e.g. "index.html#pip"
    std::string title;
    int width = 800;
    int height = 600;
    std::optional<int> min_width;
    std::optional<int> min_height;
    bool center = false;
    bool resizable = true;
    bool decorations = true;
    bool transparent = false;
    bool visible = true;
    bool focus = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool shadow = true;
};

struct PackageInfo {
    std::string name;
    std::string version;
    std::string authors;
    std::string description;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    PackageInfo package;
    std::vector<WindowConfig> windows;
    Json plugins;   // plug-in settings by plug-in name
    Json settings;  // defaults of the outside-service settings, by environment variable name
    std::vector<std::string> external_bins;
};

// The configuration document as compiled in.
std::string_view builtin_config_text();
// The capability document (config/capability.json) as compiled in.
std::string_view builtin_capability_text();

Result<AppConfig> parse_app_config(std::string_view text);

}  // namespace orlavinth::platform
