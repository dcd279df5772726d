// One call of the front end: the command, its arguments, the calling window and the reply channel.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/json.hpp"

namespace orlavinth::platform {

using Json = orlavinth::Json;

// Arguments arrive as a JSON object, or as raw bytes (binary payloads of the front end).
using Payload = std::variant<Json, std::vector<unsigned char>>;

// Answers a call exactly once: a value, or an error value (a string, or a {code, message} object).
// Move-only. Any thread: the sink delivers on the thread that owns the calling window.
// Dropped unanswered (a task that ended without replying), it answers with its fallback error.
class Reply {
public:
    using Sink = std::function<void(bool ok, const Json& value)>;

    Reply() = default;
    explicit Reply(Sink sink, std::string fallback_error = "command ended without a reply")
        : m_state(std::make_unique<State>(State{std::move(sink), std::move(fallback_error)})) {}
    Reply(Reply&&) noexcept = default;
    Reply& operator=(Reply&& other) noexcept {
        if (this != &other) {
            drop();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply() { drop(); }

    void ok(const Json& value) { send(true, value); }
    void error(const Json& value) { send(false, value); }
    bool answered() const { return !m_state; }

private:
    struct State {
        Sink sink;
        std::string fallback_error;
    };
    void send(bool ok, const Json& value) {
        if (!m_state) return;
        auto state = std::move(m_state);
        if (state->sink) state->sink(ok, value);
    }
    void drop() {
        if (m_state) error(Json(m_state->fallback_error));
    }
    std::unique_ptr<State> m_state;
};

struct Invocation {
    std::string command;
    Payload payload;
    std::string window;  // label of the calling window: "main", "dict" or "pip"
    Reply reply;
};

}  // namespace orlavinth::platform
