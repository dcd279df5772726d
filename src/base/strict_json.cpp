/*
 * Parses a whole text with nlohmann's parser while a callback watches for repeated keys, which the
 * parser itself accepts. Blank text is answered before the parser runs, with a message of its own.
 * Syntax errors come back as an Error with the library's id cut off, so callers see no parse
 * exception.
 */
#include "base/strict_json.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orlavinth {

namespace {

using Json = nlohmann::ordered_json;

// JSON allows just these four; a form feed, for example, is left for the parser to reject.
bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::string json_error_text(std::string_view what) {
    if (what.starts_with("[json.exception.")) {
        const auto end = what.find("] ");
        if (end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    return std::string(what);
}

Result<Json> parse_strict_json(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && is_json_space(text[first])) ++first;
    if (first == text.size()) {
        // The position counts the lines of the white space skipped; an empty text is line 1, column 0.
        std::size_t line = 1;
        std::size_t column = 0;
        for (char c : text) {
            if (c == '\n') {
                ++line;
                column = 0;
            } else {
                ++column;
            }
        }
        return Error("EOF while parsing a value at line " + std::to_string(line) + " column " + std::to_string(column));
    }

    // One set of keys per object being read; nlohmann itself lets a later key overwrite an earlier one.
    std::vector<std::set<std::string>> open_objects;
    std::optional<std::string> duplicate;
    const Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                open_objects.emplace_back();
                break;
            case Json::parse_event_t::object_end:
                if (!open_objects.empty()) open_objects.pop_back();
                break;
            case Json::parse_event_t::key:
                // The top set belongs to the innermost open object, so {"a":{"b":1},"b":2} has no
                // duplicate. Only the first repeated key is kept for the message.
                if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second &&
                    !duplicate) {
                    duplicate = parsed.get<std::string>();
                }
                break;
            default:
                break;
        }
        return true;
    };
    try {
        Json value = Json::parse(text, watch);
        // Looked at after the whole text has parsed, so a syntax error anywhere takes precedence
        // over a duplicate key.
        if (duplicate) return Error("duplicate field `" + *duplicate + "`");
        return value;
    } catch (const Json::exception& e) {
        return Error(json_error_text(e.what()));
    }
}

}  // namespace orlavinth
