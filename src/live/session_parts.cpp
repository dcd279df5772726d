/*
 * Sends a live session's error and partial-text events to the app as small JSON objects, and names
 * and removes its temporary WAV files.
 */
#include "live/session_parts.hpp"

#include <system_error>

#include <fmt/core.h>

#include "base/random_name.hpp"
#include "platform/event_send.hpp"

namespace orlavinth::live {

void emit_live_error(const platform::AppHandle& app, const std::string& message) {
    (void)platform::emit_json_event(app, "live_error", platform::Json{{"message", message}});
}

void emit_live_partial(const platform::AppHandle& app, const std::string& text) {
    (void)platform::emit_json_event(app, "live_partial", platform::Json{{"text", text}});
}

std::string undecodable(std::string_view what) {
    return fmt::format("the model could not decode the audio ({})", what);
}

// Only composes the path; the disk is not touched here.
std::filesystem::path temp_file(const std::filesystem::path& folder, std::string_view prefix) {
    return folder / (std::string(prefix) + random_alphanumeric(8) + ".wav");
}

void remove_quietly(const std::filesystem::path& path) {
    // Given an error code, remove() reports a failure through it instead of throwing.
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace orlavinth::live
