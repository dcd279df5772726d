// The file-system plug-in: "plugin:fs|<command>" for reading, writing and managing files and folders within
// the plug-in's scope. Binary data crosses as base64 text.
#pragma once

#include "platform/app_builder.hpp"
#include "platform/plugins/fs_paths.hpp"

namespace orlavinth::platform::plugins {

Plugin fs_plugin(FsContext context = {});

}  // namespace orlavinth::platform::plugins
