// The one error type of the core: a message, an optional cause, and where it arose.
// Only the outermost message crosses to the front end; the chain goes to the log.
#pragma once

#include <memory>
#include <source_location>
#include <string>
#include <utility>
#include <variant>

namespace orlavinth {

class Error {
public:
    explicit Error(std::string message, std::source_location where = std::source_location::current())
        : m_message(std::move(message)), m_where(where) {}

    const std::string& message() const { return m_message; }
    const std::source_location& where() const { return m_where; }
    const Error* cause() const { return m_cause.get(); }

    // Wraps this error as the cause of a new, outer one.
    Error context(std::string message, std::source_location where = std::source_location::current()) && {
        Error outer(std::move(message), where);
        outer.m_cause = std::make_shared<const Error>(std::move(*this));
        return outer;
    }

    // "outer: cause: root cause", for logs.
    std::string chain() const;

private:
    std::string m_message;
    std::source_location m_where;
    std::shared_ptr<const Error> m_cause;
};

// A value or an error. [[nodiscard]] so a failure is never dropped silently. The error type is Error everywhere
// but in nolt, whose errors carry a code for its HTTP replies.
template <typename T, typename E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
    Result(E error) : m_v(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_v); }
    const T& value() const& { return std::get<0>(m_v); }
    T&& value() && { return std::get<0>(std::move(m_v)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const& { return std::get<1>(m_v); }
    E&& error() && { return std::get<1>(std::move(m_v)); }

    Result context(std::string message, std::source_location where = std::source_location::current()) && {
        if (ok()) return std::move(*this);
        return std::move(*this).error().context(std::move(message), where);
    }

private:
    std::variant<T, E> m_v;
};

template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : m_error(std::make_unique<E>(std::move(error))) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }
    const E& error() const& { return *m_error; }
    E&& error() && { return std::move(*m_error); }

    Result context(std::string message, std::source_location where = std::source_location::current()) && {
        if (ok()) return {};
        return std::move(*m_error).context(std::move(message), where);
    }

private:
    std::unique_ptr<E> m_error;
};

namespace detail {

// The value ORL_TRY hands back: moved out of the Result, or nothing for Result<void>.
template <typename T>
T try_value(Result<T>&& r) {
    return std::move(r).value();
}
inline void try_value(Result<void>&& /*r*/) {}

}  // namespace detail

}  // namespace orlavinth

// Evaluates a Result expression once; on failure returns its Error from the enclosing function (whose return type
// must accept an Error, as Result<U> and CodedResult do), otherwise yields the value (nothing for Result<void>):
//     Json body = ORL_TRY(read_json(path));
//     ORL_TRY(write_file(path, text));
// Variadic so template arguments and braced lists with commas pass through. A GNU statement expression (g++ and
// clang); __extension__ keeps -Wpedantic quiet. The counter gives nested uses distinct names for -Wshadow.
#define ORL_TRY(...) ORL_TRY_IMPL_(ORL_TRY_NAME_(orl_try_result_, __COUNTER__), __VA_ARGS__)
#define ORL_TRY_NAME_(prefix, n) ORL_TRY_CAT_(prefix, n)
#define ORL_TRY_CAT_(a, b) a##b
#define ORL_TRY_IMPL_(r, ...)                         \
    __extension__({                                   \
        auto r = (__VA_ARGS__);                       \
        if (!r) return std::move(r).error();          \
        ::orlavinth::detail::try_value(std::move(r)); \
    })
