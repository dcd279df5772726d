/*
 * Builds the events of a streamed transcription, each with its finished JSON line and a kind that
 * the code handling it can test without parsing. The public builders differ in their fields and
 * share one helper for serializing. A result or an error is the last event of a stream, as
 * is_last() tells.
 */
#include "events.hpp"

#include "json_text.hpp"

namespace nolt {
namespace {

Event make(Event::Kind kind, const nlohmann::ordered_json& body) {
    Event event;
    event.kind = kind;
    // JSON escapes line breaks inside strings, so a "\n" in the transcript does not split the
    // line.
    event.line = dump_json(body) + "\n";
    return event;
}

}  // namespace

double seconds_from_centiseconds(std::int64_t cs) {
    return static_cast<double>(cs) / 100.0;
}

Event progress_event(int percent) {
    Event event = make(Event::Kind::progress, {{"type", "progress"}, {"progress", percent}});
    // Kept as a number too, so that readers of the event need not parse the line.
    event.progress = percent;
    return event;
}

Event segment_event(const Segment& segment) {
    // No "speaker": this server does not label speakers, and the client reads an absent one as unknown.
    return make(Event::Kind::segment, {{"type", "segment"},
                                       {"start", seconds_from_centiseconds(segment.start_cs)},
                                       {"end", seconds_from_centiseconds(segment.end_cs)},
                                       {"text", segment.text}});
}

Event result_event(std::string_view text) {
    return make(Event::Kind::result, {{"type", "result"}, {"text", text}});
}

Event error_event(std::string_view code, std::string_view message) {
    return make(Event::Kind::error, {{"type", "error"}, {"code", code}, {"message", message}});
}

}  // namespace nolt
