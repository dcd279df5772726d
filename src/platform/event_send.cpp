/*
 * Puts a name check with a fuller error text in front of the application's event bus, and turns
 * non-finite numbers into JSON null.
 */
#include "platform/event_send.hpp"

#include <cmath>

#include <fmt/core.h>

#include "platform/events.hpp"

namespace orlavinth::platform {

Json finite_or_null(double value) {
    // A default-constructed Json is null.
    return std::isfinite(value) ? Json(value) : Json();
}

Result<void> emit_json_event(const AppHandle& app, std::string_view name, const Json& payload) {
    if (!is_valid_event_name(name)) {
        return Error(
            fmt::format("invalid event name `{}`: only alphanumeric characters, '-', '/', ':' and '_' "
                        "are allowed",
                        name));
    }
    return app.events().emit(name, payload, EventTarget::all_windows);
}

}  // namespace orlavinth::platform
