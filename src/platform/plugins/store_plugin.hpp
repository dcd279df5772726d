// The key-value store plug-in: "plugin:store|<command>" over the application's JSON stores. A store is named
// by a relative path inside the application's configuration folder, so "app_config.json" is the very store
// the core reads; values are saved shortly after each change and survive a restart.
#pragma once

#include <filesystem>
#include <functional>

#include "base/error.hpp"
#include "platform/app_builder.hpp"

namespace orlavinth::platform::plugins {

struct StoreContext {
    // The folder that store paths are relative to.
    std::function<Result<std::filesystem::path>()> folder;
};
StoreContext default_store_context();

Plugin store_plugin(StoreContext context = default_store_context());

}  // namespace orlavinth::platform::plugins
