// Compact JSON text that never throws on invalid UTF-8 in strings (such bytes become U+FFFD).
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace nolt {

inline std::string dump_json(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace nolt
