// The tray icon and its menu.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace orlavinth::platform {

struct TrayMenuItem {
    std::string id;
    std::string text;
};

struct TraySpec {
    std::string id;
    std::string tooltip;
    std::vector<TrayMenuItem> items;            // in menu order
    std::optional<std::filesystem::path> icon;  // a PNG file; none builds the tray without an icon
};

class Tray {
public:
    virtual ~Tray() = default;
};

// Main thread. on_menu gets the item id; on_activate runs when the icon itself is activated (the host's
// primary click, where the host reports it). Without a tray host the icon simply does not show.
Result<std::unique_ptr<Tray>> build_tray(const TraySpec& spec, std::function<void(const std::string&)> on_menu,
                                         std::function<void()> on_activate);

// Writes the default window icon (32 x 32 RGBA) as a PNG and makes it every window's icon. Main thread.
Result<std::filesystem::path> install_default_window_icon(const std::filesystem::path& png_path);

}  // namespace orlavinth::platform
