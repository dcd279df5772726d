// The coded error of `transcribe` and the two live commands, and the result type of their handlers.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "base/json.hpp"

namespace orlavinth {

struct CommandError {
    std::string code;  // snake_case word, such as "not_active"
    std::string message;
};

// {"code": ..., "message": ...}, "code" first. The reply's JSON keeps members sorted, which happens to be this
// order too; the members are still inserted in it so an order-keeping JSON type changes nothing.
inline Json serialize_command_error(CommandError error) {
    Json out = Json::object();
    out["code"] = std::move(error.code);
    out["message"] = std::move(error.message);
    return out;
}

// A JSON value or a CommandError: what the handler of a coded command returns.
class CodedResult {
public:
    CodedResult(Json value) : m_v(std::in_place_index<0>, std::move(value)) {}          // NOLINT
    CodedResult(CommandError error) : m_v(std::in_place_index<1>, std::move(error)) {}  // NOLINT

    bool ok() const { return m_v.index() == 0; }
    const Json& value() const { return std::get<0>(m_v); }
    const CommandError& error() const { return std::get<1>(m_v); }
    Json&& take_value() { return std::get<0>(std::move(m_v)); }
    CommandError&& take_error() { return std::get<1>(std::move(m_v)); }

private:
    std::variant<Json, CommandError> m_v;
};

}  // namespace orlavinth
