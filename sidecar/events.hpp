// The NDJSON lines of a streamed transcription: one JSON object per line, "\n"-terminated. Text is made valid
// UTF-8 (a multi-byte character can be split between two whisper segments).
#pragma once

#include <string>
#include <string_view>

#include "segment.hpp"

namespace nolt {

struct Event {
    enum class Kind { progress, segment, result, error };

    Kind kind = Kind::progress;
    int progress = 0;  // for Kind::progress
    std::string line;  // JSON plus "\n"

    bool is_last() const { return kind == Kind::result || kind == Kind::error; }
};

Event progress_event(int percent);
Event segment_event(const Segment& segment);
Event result_event(std::string_view text);
Event error_event(std::string_view code, std::string_view message);

// Seconds as JSON numbers: centiseconds / 100 ("12.34", "15.0").
double seconds_from_centiseconds(std::int64_t cs);

}  // namespace nolt
