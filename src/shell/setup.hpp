// The start-up sequence: folders, managed states, settings store, logging, clean-up, the lines that say
// what the application runs on, then the tray (or command-line mode). Main thread.
#pragma once

#include <optional>
#include <string>

#include "base/error.hpp"
#include "platform/app_handle.hpp"

namespace orlavinth::shell {

Result<void> setup_hook(const platform::AppHandle& app);

// The handle the crash reporter reaches; filled by the start-up sequence, never emptied. Any thread.
std::optional<platform::AppHandle> app_handle_slot();

// Shows, restores and focuses the main window; failures are ignored. Main thread.
void show_main_window(const platform::AppHandle& app);

}  // namespace orlavinth::shell
