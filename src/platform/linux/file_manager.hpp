// Revealing a file through the freedesktop FileManager1 interface that file managers (Nautilus, Dolphin, Nemo,
// Thunar, Caja) offer on the session bus.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/opener.hpp"

namespace orlavinth::platform::gtk {

// Opens a folder some other way; the fallback when no file manager answers on the bus.
using FolderOpener = std::function<void(const std::filesystem::path& folder)>;

class FileManagerOpener final : public Opener {
public:
    // The session bus, or the bus at `bus_address` (tests).
    FileManagerOpener(std::optional<std::string> bus_address, FolderOpener open_folder)
        : m_bus_address(std::move(bus_address)), m_open_folder(std::move(open_folder)) {}

    void reveal(const std::filesystem::path& path) override;

private:
    bool show_items(const std::string& uri) const;

    std::optional<std::string> m_bus_address;
    FolderOpener m_open_folder;
};

// The folder opened with the desktop's default application for folders, else through xdg-open.
void open_folder_with_default_app(const std::filesystem::path& folder);

}  // namespace orlavinth::platform::gtk
