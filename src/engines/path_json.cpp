/*
 * Converts paths to JSON and back, choosing the form by whether the bytes are valid UTF-8.
 */
#include "engines/path_json.hpp"

#include <string>

#include "base/utf8_text.hpp"

namespace orlavinth::engines {

nlohmann::json path_to_json(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    if (is_valid_utf8(bytes)) return bytes;
    nlohmann::json out = nlohmann::json::array();
    // Through unsigned char, byte 0xE9 is written as 233, not -23, which get<unsigned char> turns
    // back into the same byte.
    for (const char c : bytes) out.push_back(static_cast<unsigned char>(c));
    return out;
}

std::filesystem::path path_from_json(const nlohmann::json& json) {
    if (json.is_string()) return json.get<std::string>();
    std::string bytes;
    for (const nlohmann::json& b : json) bytes += static_cast<char>(b.get<unsigned char>());
    return bytes;
}

}  // namespace orlavinth::engines
