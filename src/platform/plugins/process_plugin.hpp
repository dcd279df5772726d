// The process plug-in ("plugin:process|..."): `exit` {code} ends the application with that code; `restart`
// ends it and starts it again with the same arguments. Both end the event loop normally, so windows save their
// state and child processes are stopped first.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "platform/app_builder.hpp"

namespace orlavinth::platform::plugins {

struct ProcessControl {
    std::function<void(const AppHandle&, int code)> exit;
    // Arranges for the process to start again with `argv` once it has ended.
    std::function<Result<void>(std::vector<std::string> argv)> relaunch_after_exit;
};

Plugin process_plugin(ProcessControl control);
// Over the application's own exit and relaunch.
Plugin process_plugin();

}  // namespace orlavinth::platform::plugins
