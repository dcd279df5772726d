#include "shell/deep_links.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "base/logging.hpp"
#include "platform/app_config.hpp"
#include "platform/deep_link.hpp"
#include "shell/log_targets.hpp"

namespace orlavinth::shell {
namespace {

bool is_scheme_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_scheme_char(char c) {
    return is_scheme_start(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The range from 0x7F up takes in every byte of a multi-byte UTF-8 character. "%" is not listed,
// so an escape already in the text is not encoded twice.
bool needs_encoding(unsigned char c) {
    return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>';
}

}  // namespace

bool is_deep_link(std::string_view text) {
    return text.starts_with(k_deep_link_prefix);
}

Result<void> emit_deep_link(const platform::AppHandle& app, const std::string& link) {
    return app.events().emit("deep-link", platform::Json(link));
}

std::optional<std::string> url_as_written_back(std::string_view text) {
    // Leading and trailing controls and spaces go; tabs and line breaks anywhere go.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    std::string cleaned;
    std::copy_if(text.begin(), text.end(), std::back_inserter(cleaned),
                 [](char c) { return c != '\t' && c != '\n' && c != '\r'; });

    // The scheme is what precedes the first colon. "://x" (empty scheme), "1a:b" (starts with a
    // digit) and "a b:c" (space inside) are all refused.
    const size_t colon = cleaned.find(':');
    if (colon == std::string::npos || colon == 0 || !is_scheme_start(cleaned[0]) ||
        !std::all_of(cleaned.begin(), cleaned.begin() + static_cast<std::ptrdiff_t>(colon), is_scheme_char))
        return std::nullopt;

    std::string out;
    for (size_t i = 0; i < cleaned.size(); ++i) {
        const auto byte = static_cast<unsigned char>(cleaned[i]);
        if (i < colon)
            out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
        else if (needs_encoding(byte))
            out += fmt::format("%{:02X}", byte);
        else
            out += cleaned[i];
    }
    return out;
}

void on_deep_link_urls(const platform::AppHandle& app, const std::string& payload_json) {
    // With exceptions switched off, malformed text parses to a discarded value, which is not an
    // array and so ends at the next check.
    const platform::Json payload = platform::Json::parse(payload_json, nullptr, false);
    if (!payload.is_array()) return;
    // URLs are collected before anything is sent, so a single item that is not a string or not a
    // URL drops the whole payload rather than part of it.
    std::vector<std::string> urls;
    for (const platform::Json& item : payload) {
        if (!item.is_string()) return;
        auto url = url_as_written_back(item.get<std::string>());
        if (!url) return;
        urls.push_back(std::move(*url));
    }
    for (const std::string& url : urls) {
        // Links of other schemes are skipped, and a failed send is logged without holding back the
        // links after it.
        if (!is_deep_link(url)) continue;
        logging::debug(k_app_target, "received a orlavinth:// deep link");
        if (auto sent = emit_deep_link(app, url); !sent) logging::log_error(sent.error());
    }
}

void listen_for_deep_links(const platform::AppHandle& app) {
    // The handle is captured by value, so the listener does not depend on the caller's reference.
    app.events().listen(std::string(platform::k_new_url_event),
                        [app](const std::string& payload) { on_deep_link_urls(app, payload); });
}

void register_configured_schemes() {
    auto config = platform::parse_app_config(platform::builtin_config_text());
    // A configuration that cannot be parsed or has no deep-link section registers nothing, without
    // a warning.
    if (!config || !config->plugins.is_object() || !config->plugins.contains("deep-link")) return;
    for (const std::string& scheme : platform::deep_link_schemes(config->plugins["deep-link"])) {
        if (auto registered = platform::register_deep_link_scheme(scheme); !registered) {
            logging::warn("orlavinth", "could not register the orlavinth:// scheme: " + registered.error().chain());
            return;
        }
    }
}

}  // namespace orlavinth::shell
