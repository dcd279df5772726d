/*
 * Turns the bytes of the sidecar's answer into typed events, one JSON object per line.
 * NoltLineDecoder joins chunks into lines and hands complete ones to parse_nolt_event(), which
 * picks the event by its "type" member. Bytes go through feed() in the order received, then
 * finish() is called once at the end for a last line without a newline.
 */
#include "sidecar_client/nolt_events.hpp"

#include <fmt/core.h>

#include "base/json_read.hpp"
#include "base/logging.hpp"
#include "base/text_trim.hpp"
#include "base/utf8_text.hpp"
#include "sidecar_client/log_targets.hpp"

namespace orlavinth::sidecar_client {

namespace {

using Json = nlohmann::ordered_json;

// A member that must be present.
template <typename T>
Result<T> member(const Json& object, std::string_view key) {
    const auto it = object.find(std::string(key));
    if (it == object.end()) return Error(missing_field(key));
    return JsonRead<T>::read(*it);
}

// A member that may be missing or null.
template <typename T>
Result<std::optional<T>> optional_member(const Json& object, std::string_view key) {
    const auto it = object.find(std::string(key));
    if (it == object.end()) return std::optional<T>();
    return JsonRead<std::optional<T>>::read(*it);
}

// Members are read in order and the first failure is returned, so one bad member loses the whole
// segment. Only the speaker may be absent.
Result<NoltEvent> read_segment(const Json& object) {
    double start = ORL_TRY(member<double>(object, "start"));
    double end = ORL_TRY(member<double>(object, "end"));
    std::string text = ORL_TRY(member<std::string>(object, "text"));
    std::optional<std::int32_t> speaker = ORL_TRY(optional_member<std::int32_t>(object, "speaker"));
    return NoltEvent(SegmentEvent{start, end, std::move(text), speaker});
}

Result<NoltEvent> read_error(const Json& object) {
    std::optional<std::string> code = ORL_TRY(optional_member<std::string>(object, "code"));
    std::string message = ORL_TRY(member<std::string>(object, "message"));
    return NoltEvent(ErrorEvent{std::move(code), std::move(message)});
}

}  // namespace

Result<NoltEvent> parse_nolt_event(std::string_view line) {
    Json value;
    try {
        // The parser throws on malformed text; the exception is turned into an Error here so that
        // callers deal with Results only.
        value = Json::parse(line);
    } catch (const Json::exception& e) {
        return Error(e.what());
    }
    if (!value.is_object()) return Error(invalid_type(value, "internally tagged enum NoltEvent"));
    // Example: {"type":"progress","progress":40} gives ProgressEvent{40}. Members not asked for
    // are ignored.
    std::string type = ORL_TRY(member<std::string>(value, "type"));

    if (type == "progress") {
        std::int32_t progress = ORL_TRY(member<std::int32_t>(value, "progress"));
        return NoltEvent(ProgressEvent{progress});
    }
    if (type == "segment") return read_segment(value);
    if (type == "result") {
        std::string text = ORL_TRY(member<std::string>(value, "text"));
        return NoltEvent(ResultEvent{std::move(text)});
    }
    if (type == "error") return read_error(value);
    return Error(fmt::format("unknown variant `{}`, expected one of `progress`, `segment`, `result`, `error`", type));
}

// Chunks may break anywhere. Fed "ab" and then "c\nde\nf", it keeps "ab", handles "abc" and "de",
// and keeps "f" for the next call.
void NoltLineDecoder::feed(std::string_view bytes, std::deque<NoltItem>& out) {
    for (std::size_t nl = bytes.find('\n'); nl != std::string_view::npos; nl = bytes.find('\n')) {
        if (m_rest.empty()) {
            handle_line(bytes.substr(0, nl), out);
        } else {
            m_rest.append(bytes.substr(0, nl));
            handle_line(m_rest, out);
            // Cleared only after handle_line() has returned, because that call reads a view into
            // this buffer.
            m_rest.clear();
        }
        bytes.remove_prefix(nl + 1);
    }
    m_rest.append(bytes);
}

void NoltLineDecoder::finish(std::deque<NoltItem>& out) {
    if (m_rest.empty()) return;
    const std::string last = std::move(m_rest);
    // A moved-from string has no specified content; clearing it makes a second finish() do
    // nothing.
    m_rest.clear();
    handle_line(last, out);
}

void NoltLineDecoder::handle_line(std::string_view raw, std::deque<NoltItem>& out) {
    // Converted per complete line, not per chunk, so a character split between two chunks is whole
    // again by now.
    const std::string text = lossy_utf8(raw);
    const std::string_view line = trim_white_space(text);
    if (line.empty()) return;
    Result<NoltEvent> event = parse_nolt_event(line);
    if (!event) {
        logging::warn(k_nolt_target,
                      fmt::format("failed to parse nolt event: {} (line: {})", event.error().message(), line));
        // A line that cannot be parsed is logged and skipped, so it adds no item to `out` and the
        // lines after it are still read.
        return;
    }
    out.push_back(std::move(event));
}

}  // namespace orlavinth::sidecar_client
