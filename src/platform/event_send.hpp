// Sending an event with a JSON payload to every window, for the modules whose events have no emitter of their
// own. Returns the event channel's error (a bad name, a payload that cannot be written) without logging it.
// Any thread.
#pragma once

#include <string_view>

#include "base/error.hpp"
#include "platform/app_handle.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::platform {

// A number, or null when it is not finite: JSON has no NaN or infinity.
Json finite_or_null(double value);

Result<void> emit_json_event(const AppHandle& app, std::string_view name, const Json& payload);

}  // namespace orlavinth::platform
