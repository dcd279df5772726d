// One transcribed segment as the API reports it.
#pragma once

#include <cstdint>
#include <string>

namespace nolt {

struct Segment {
    std::int64_t start_cs = 0;  // centiseconds from the start of the uploaded file
    std::int64_t end_cs = 0;
    std::string text;  // trimmed, never empty; may hold invalid UTF-8 (a character split between segments)
};

}  // namespace nolt
