// Links that begin with "orlavinth://" reaching the front end as `deep-link` events: from the deep-link plug-in's
// notifications, and the registration of the configured schemes through that plug-in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/app_handle.hpp"

namespace orlavinth::shell {

inline constexpr std::string_view k_deep_link_prefix = "orlavinth://";

// Whether the text begins with "orlavinth://", compared byte for byte.
bool is_deep_link(std::string_view text);

// Emits `deep-link` with the link to every window and to the core's listeners. Any thread.
Result<void> emit_deep_link(const platform::AppHandle& app, const std::string& link);

// The text of an absolute URL as the URL standard writes it back (scheme lower-cased, tabs and line breaks
// dropped, spaces, controls, quotes, angle brackets and non-ASCII bytes percent-encoded); nullopt when the text is
// not an absolute URL.
std::optional<std::string> url_as_written_back(std::string_view text);

// The listener of the deep-link plug-in's "deep-link://new-url": a payload that is a JSON array of URLs gives one
// `deep-link` per deep link among them, in order; any other payload is ignored. Main thread.
void on_deep_link_urls(const platform::AppHandle& app, const std::string& payload_json);

// Listens for the plug-in's notifications with on_deep_link_urls for the rest of the run. Main thread.
void listen_for_deep_links(const platform::AppHandle& app);

// Registers the deep-link schemes of the built-in configuration through the plug-in, in order; the first failure
// is logged as a warning and ends the registration.
void register_configured_schemes();

}  // namespace orlavinth::shell
