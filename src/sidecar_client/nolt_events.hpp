// The records of the sidecar's transcription stream: one JSON object per line, its `type` naming the kind, and
// the incremental reader that cuts a body arriving in arbitrary chunks into events. Any thread; a decoder
// belongs to one reader.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.hpp"

namespace orlavinth::sidecar_client {

struct ProgressEvent {
    std::int32_t progress = 0;  // percent of the file processed
};
struct SegmentEvent {
    double start = 0.0;  // seconds from the start of the file
    double end = 0.0;
    std::string text;
    std::optional<std::int32_t> speaker;
};
struct ResultEvent {
    std::string text;  // read, and used by no command
};
struct ErrorEvent {
    std::optional<std::string> code;
    std::string message;
};
using NoltEvent = std::variant<ProgressEvent, SegmentEvent, ResultEvent, ErrorEvent>;

// One item of a stream: an event, or a failure of the transport in between.
using NoltItem = Result<NoltEvent>;

// One line, already trimmed; nothing but white space may follow the object.
Result<NoltEvent> parse_nolt_event(std::string_view line);

// Cuts bytes into lines at "\n" and decodes each (lossy UTF-8, trimmed, blank lines skipped) into the queue.
// A line that is no event is logged as a warning and skipped.
class NoltLineDecoder {
public:
    void feed(std::string_view bytes, std::deque<NoltItem>& out);
    // The end of the body: what is left without a line feed still counts as a line.
    void finish(std::deque<NoltItem>& out);

private:
    static void handle_line(std::string_view raw, std::deque<NoltItem>& out);

    std::string m_rest;  // the unterminated end of the last chunk
};

}  // namespace orlavinth::sidecar_client
