// One row of the command table and the small language that builds it:
//
//     command("glob_files", Kind::async)
//         .args(required<std::string>("folder"), required<std::vector<std::string>>("patterns"),
//               required<bool>("recursive"))
//         .run(glob_files)
//
// where glob_files(const Call&, std::string, std::vector<std::string>, bool) returns Result<T> (T convertible to
// JSON; Result<void> replies null) or, for the commands that fail with a code, CodedResult. Arguments are read in
// declared order and the first that fails answers the call; the handler then never runs.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "base/command_error.hpp"
#include "base/error.hpp"
#include "platform/app_handle.hpp"
#include "platform/args.hpp"
#include "platform/command_contract.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::platform::commands {

enum class Kind { sync, async };

// How a command's own failures reach the front end: a message string, or a CommandError object.
// Argument errors are message strings for every command.
enum class ErrorForm { message, coded };

// What a handler gets besides its arguments. Valid for the duration of the handler call.
struct Call {
    Call(const platform::AppHandle& app_, std::string_view command_, std::string_view window_,
         std::string_view plugin_ = {}, platform::Reply* reply = nullptr)
        : app(app_), command(command_), window(window_), plugin(plugin_), m_reply(reply) {}

    const platform::AppHandle& app;
    std::string_view command;  // its name in the table ("exit" for "plugin:process|exit")
    std::string_view window;   // label of the calling window
    std::string_view plugin;   // the plug-in whose command this is; empty for the application's own

    // For a handler that answers later (when a dialog closes): takes the call's reply, and the handler returns
    // Deferred. Empty when the caller gave no reply to take.
    platform::Reply take_reply() const { return m_reply != nullptr ? std::move(*m_reply) : platform::Reply(); }

private:
    platform::Reply* m_reply;
};

// What a handler returns that has taken its reply (Call::take_reply) and answers on its own.
struct Deferred {};

// What goes back through the reply channel.
struct ReplyValue {
    bool ok;
    Json value;
};

// A call whose arguments have been read: the refusal when one failed, else the handler bound to them.
struct PreparedCall {
    std::optional<ReplyValue> refused;
    // Runs the handler once, given a Call of the same invocation (possibly on another thread).
    std::function<ReplyValue(const Call&)> run;
};

// --- argument declarations; keys are string literals ---

template <typename T>
struct Required {
    using Value = T;
    std::string_view key;
    std::string signature() const { return std::string(key) + " " + JsonRead<T>::signature(); }
    void describe(CommandContract& out, ContractRecords& records) const {
        out.args.push_back({std::string(key), WireType<T>::of(records), false});
    }
    Result<T> extract(const Call& call, const platform::Payload& payload) const {
        return read_required<T>(payload, call.command, key);
    }
};

template <typename T>
struct Optional {
    using Value = std::optional<T>;
    std::string_view key;
    std::string signature() const { return std::string(key) + " " + JsonRead<T>::signature() + "?"; }
    void describe(CommandContract& out, ContractRecords& records) const {
        out.args.push_back({std::string(key), WireType<T>::of(records), true});
    }
    Result<Value> extract(const Call& call, const platform::Payload& payload) const {
        return read_optional<T>(payload, call.command, key);
    }
};

// A managed state registered with StateRegistry; the front end never sends it. S must be complete here.
template <typename S>
struct Managed {
    using Value = std::shared_ptr<S>;
    std::string_view key;
    std::string signature() const { return "[" + std::string(key) + "]"; }
    void describe(CommandContract&, ContractRecords&) const {}
    Result<Value> extract(const Call& call, const platform::Payload&) const {
        Value state = call.app.states().template get<S>();
        if (!state) {
            return Error(
                fmt::format("state not managed for field `{}` on command `{}`. You must call `.manage()` "
                            "before using this command",
                            key, call.command));
        }
        return state;
    }
};

template <typename T>
constexpr Required<T> required(std::string_view key) {
    return {key};
}
template <typename T>
constexpr Optional<T> optional(std::string_view key) {
    return {key};
}
template <typename S>
constexpr Managed<S> managed(std::string_view key) {
    return {key};
}

// --- the table row ---

struct CommandEntry {
    std::string name;
    Kind kind = Kind::sync;
    ErrorForm errors = ErrorForm::message;
    std::string signature;  // "audioPath text, device text?", or "none"; for tests and logs
    // Its arguments and reply as the front end's types; for the generated command table.
    std::function<CommandContract(ContractRecords&)> contract;
    // Reads the arguments, runs the handler and gives the reply. May throw what the handler throws.
    // Called from several threads at once for async commands; handlers keep no state of their own.
    std::function<ReplyValue(const Call&, const platform::Payload&)> invoke;
    // invoke in two steps: read the arguments now, run the handler later. May throw what the handler throws.
    std::function<PreparedCall(const Call&, const platform::Payload&)> prepare;
    // A plug-in command in its plug-in's default permission set (unused for application commands).
    bool default_permission = false;

    // Puts a plug-in command into its plug-in's default permission set.
    CommandEntry allowed_by_default() && {
        default_permission = true;
        return std::move(*this);
    }
};

// The reply of a failure in the command's own form; a coded failure gets the code "internal_error".
inline ReplyValue failure_reply(ErrorForm form, std::string message) {
    if (form == ErrorForm::coded) return {false, serialize_command_error({"internal_error", std::move(message)})};
    return {false, Json(std::move(message))};
}

// body(), or on_throw(text of the exception) when body lets one out: a throwing handler must neither take the
// process down nor leave its call unanswered.
template <typename Body, typename OnThrow>
auto catching(Body&& body, OnThrow&& on_throw) -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception& e) {
        return on_throw(std::string_view(e.what()));
    } catch (...) {
        return on_throw(std::string_view("a non-standard exception"));
    }
}

namespace detail {

template <typename R>
struct HandlerOutcome;

template <typename T>
struct HandlerOutcome<Result<T>> {
    static constexpr ErrorForm form = ErrorForm::message;
    static std::string reply_type(ContractRecords& records) { return WireType<T>::of(records); }
    static ReplyValue reply(Result<T>&& r) {
        if (!r) return {false, Json(r.error().message())};
        return {true, Json(std::move(r).value())};
    }
};

template <>
struct HandlerOutcome<Result<void>> {
    static constexpr ErrorForm form = ErrorForm::message;
    static std::string reply_type(ContractRecords&) { return "null"; }
    static ReplyValue reply(Result<void>&& r) {
        if (!r) return {false, Json(r.error().message())};
        return {true, Json()};
    }
};

// The reply was taken: the success sent here goes nowhere; a failure is sent when the handler failed before
// taking it.
template <>
struct HandlerOutcome<Result<Deferred>> {
    static constexpr ErrorForm form = ErrorForm::message;
    static std::string reply_type(ContractRecords&) { return "unknown"; }
    static ReplyValue reply(Result<Deferred>&& r) {
        if (!r) return {false, Json(r.error().message())};
        return {true, Json()};
    }
};

template <>
struct HandlerOutcome<CodedResult> {
    static constexpr ErrorForm form = ErrorForm::coded;
    static std::string reply_type(ContractRecords&) { return "unknown"; }
    static ReplyValue reply(CodedResult&& r) {
        if (!r.ok()) return {false, serialize_command_error(r.take_error())};
        return {true, r.take_value()};
    }
};

}  // namespace detail

template <typename... Decls>
class CommandBuilder {
public:
    CommandBuilder(std::string name, Kind kind, std::tuple<Decls...> decls)
        : m_name(std::move(name)), m_kind(kind), m_decls(std::move(decls)) {}

    template <typename Handler>
    CommandEntry run(Handler handler) && {
        using Outcome = detail::HandlerOutcome<
            std::remove_cvref_t<std::invoke_result_t<const Handler&, const Call&, typename Decls::Value...>>>;
        CommandEntry entry;
        entry.name = std::move(m_name);
        entry.kind = m_kind;
        entry.errors = Outcome::form;
        entry.signature = signature();
        entry.contract = [decls = m_decls](ContractRecords& records) {
            CommandContract out;
            std::apply([&](const auto&... d) { (describe_one(d, out, records), ...); }, decls);
            out.reply = Outcome::reply_type(records);
            return out;
        };
        struct Bound {
            std::tuple<Decls...> decls;
            Handler handler;
        };
        auto bound = std::make_shared<const Bound>(Bound{std::move(m_decls), std::move(handler)});
        const auto call_handler = [](const Bound& b, const Call& call, Values& values) {
            return std::apply(
                [&](auto&... v) { return Outcome::reply(std::invoke(b.handler, call, std::move(*v)...)); }, values);
        };
        entry.invoke = [bound, call_handler](const Call& call, const platform::Payload& payload) -> ReplyValue {
            Values values;
            std::optional<std::string> failure =
                extract_all(bound->decls, call, payload, values, std::index_sequence_for<Decls...>{});
            if (failure) return {false, Json(std::move(*failure))};
            return call_handler(*bound, call, values);
        };
        entry.prepare = [bound, call_handler](const Call& call, const platform::Payload& payload) -> PreparedCall {
            auto values = std::make_shared<Values>();
            std::optional<std::string> failure =
                extract_all(bound->decls, call, payload, *values, std::index_sequence_for<Decls...>{});
            if (failure) return {ReplyValue{false, Json(std::move(*failure))}, nullptr};
            return {std::nullopt,
                    [bound, call_handler, values](const Call& later) { return call_handler(*bound, later, *values); }};
        };
        return entry;
    }

private:
    using Values = std::tuple<std::optional<typename Decls::Value>...>;

    // Left to right, stopping at the first failure: later arguments are not read.
    template <std::size_t... I>
    static std::optional<std::string> extract_all(const std::tuple<Decls...>& decls, const Call& call,
                                                  const platform::Payload& payload, Values& values,
                                                  std::index_sequence<I...>) {
        std::optional<std::string> failure;
        (void)(extract_one(std::get<I>(decls), call, payload, std::get<I>(values), failure) && ...);
        return failure;
    }

    template <typename Decl>
    static bool extract_one(const Decl& decl, const Call& call, const platform::Payload& payload,
                            std::optional<typename Decl::Value>& slot, std::optional<std::string>& failure) {
        Result<typename Decl::Value> r = decl.extract(call, payload);
        if (!r) {
            failure = r.error().message();
            return false;
        }
        slot.emplace(std::move(r).value());
        return true;
    }

    // Declarations of the plug-ins' own kinds describe nothing: their commands are not in the front end's table.
    template <typename Decl>
    static void describe_one(const Decl& decl, CommandContract& out, ContractRecords& records) {
        if constexpr (requires { decl.describe(out, records); }) {
            decl.describe(out, records);
        } else {
            out.args.push_back({"", "unknown", true});
        }
    }

    std::string signature() const {
        if constexpr (sizeof...(Decls) == 0) {
            return "none";
        } else {
            std::string out;
            std::apply([&](const auto&... d) { ((out += (out.empty() ? "" : ", ") + d.signature()), ...); }, m_decls);
            return out;
        }
    }

    std::string m_name;
    Kind m_kind;
    std::tuple<Decls...> m_decls;
};

class CommandStart {
public:
    CommandStart(std::string name, Kind kind) : m_name(std::move(name)), m_kind(kind) {}

    template <typename... Decls>
    CommandBuilder<Decls...> args(Decls... decls) && {
        return {std::move(m_name), m_kind, std::tuple<Decls...>(std::move(decls)...)};
    }

    // A command without arguments.
    template <typename Handler>
    CommandEntry run(Handler handler) && {
        return CommandBuilder<>(std::move(m_name), m_kind, {}).run(std::move(handler));
    }

private:
    std::string m_name;
    Kind m_kind;
};

inline CommandStart command(std::string name, Kind kind) {
    return {std::move(name), kind};
}

// The handler of a command whose module is not built yet: an honest error, never a fake success.
struct NotAvailable {
    template <typename... Args>
    Result<Json> operator()(const Call& call, Args&&...) const {
        return Error(fmt::format("Command {} is not available yet", call.command));
    }
};
struct NotAvailableCoded {
    template <typename... Args>
    CodedResult operator()(const Call& call, Args&&...) const {
        return CommandError{"internal_error", fmt::format("Command {} is not available yet", call.command)};
    }
};
inline constexpr NotAvailable not_available{};
inline constexpr NotAvailableCoded not_available_coded{};

}  // namespace orlavinth::platform::commands
