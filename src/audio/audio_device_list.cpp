/*
 * Turns one snapshot of the audio system into the list shown to the user, and parses the ids that
 * come back as text. Default endpoints are recognised by comparing labels, so the labels of both
 * defaults are worked out before the loop. An endpoint without a readable label is skipped, not
 * treated as a failure.
 */
#include "audio/audio_device_list.hpp"

#include <charconv>

#include <fmt/core.h>

#include "audio/log_targets.hpp"
#include "base/json_read.hpp"
#include "base/logging.hpp"

namespace orlavinth::audio {
namespace {

namespace pa = platform::audio;

std::optional<std::string> default_text(const std::optional<pa::Endpoint>& endpoint) {
    if (!endpoint) return std::nullopt;
    Result<std::string> label = pa::endpoint_label(*endpoint);
    if (!label) return std::nullopt;
    return std::move(label).value();
}

std::string debug_optional(const std::optional<std::string>& text) {
    return text ? fmt::format("Some({})", quoted_escaped(*text)) : "None";
}

}  // namespace

Result<std::vector<ListedEndpoint>> list_endpoints(pa::AudioDevices& devices) {
    // One snapshot: this runs on the main thread, and each look at a wedged system costs a full time limit.
    pa::DeviceSnapshot snap = ORL_TRY(devices.snapshot());
    const std::optional<std::string> default_input = default_text(snap.default_capture);
    const std::optional<std::string> default_output = default_text(snap.default_render);
    logging::debug(k_audio_target, fmt::format("Default Input Device:\n{}", debug_optional(default_input)));
    logging::debug(k_audio_target, fmt::format("Default Output Device:\n{}", debug_optional(default_output)));

    const std::vector<pa::Endpoint>& endpoints = snap.endpoints;
    logging::debug(k_audio_target, "Devices: ");

    std::vector<ListedEndpoint> out;
    for (std::size_t position = 0; position < endpoints.size(); ++position) {
        const pa::Endpoint& endpoint = endpoints[position];
        Result<std::string> label = pa::endpoint_label(endpoint);
        if (!label) continue;
        ListedEndpoint listed;
        // Two endpoints with the same label as a default are both marked, since text is all that
        // is compared.
        listed.is_default =
            (default_input && *default_input == *label) || (default_output && *default_output == *label);
        listed.is_input = pa::endpoint_is_capture(endpoint);
        // The index in the snapshot, not in the result: if the second of three endpoints is
        // skipped, the listed positions are 0 and 2.
        listed.position = position;
        listed.name = std::move(label).value();
        out.push_back(std::move(listed));
    }
    return out;
}

std::optional<std::uint64_t> parse_device_id(std::string_view id) {
    // std::from_chars does not accept a plus sign, so one is removed here. "+7" gives 7, while "+"
    // and "++7" give nothing.
    if (!id.empty() && id.front() == '+') id.remove_prefix(1);
    if (id.empty()) return std::nullopt;
    for (char c : id)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
    // Digits alone can still overflow: 18446744073709551616 is one too large and gives nothing.
    if (ec != std::errc() || end != id.data() + id.size()) return std::nullopt;
    return value;
}

}  // namespace orlavinth::audio
