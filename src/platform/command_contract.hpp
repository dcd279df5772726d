// What the front end may send a command and what it gets back, as TypeScript types: the command table's own
// description of itself, printed into the front end's typed command table so that the two cannot drift apart.
//
//     WireType<std::vector<std::string>>::of(records)   -> "string[]"
//     WireType<SaveTextReq>::of(records)                -> "SaveTextReq", and records["SaveTextReq"] holds its body
//
// A type the table cannot describe (any JSON value, or a reply built by hand) is "unknown".
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/json_read.hpp"

namespace orlavinth::platform::commands {

// The records the described types name, by name: "{ hotkey: string; modelId: string }".
using ContractRecords = std::map<std::string, std::string, std::less<>>;

struct ContractArg {
    std::string key;
    std::string type;
    bool optional = false;  // the key may be left out or null
};

struct CommandContract {
    std::vector<ContractArg> args;  // the managed states are the dispatcher's, not the front end's
    std::string reply;
};

template <typename T, typename = void>
struct WireType {
    static std::string of(ContractRecords&) { return "unknown"; }
};

template <>
struct WireType<std::string> {
    static std::string of(ContractRecords&) { return "string"; }
};

template <>
struct WireType<bool> {
    static std::string of(ContractRecords&) { return "boolean"; }
};

template <typename T>
struct WireType<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static std::string of(ContractRecords&) { return "number"; }
};

template <typename T>
struct WireType<std::vector<T>> {
    static std::string of(ContractRecords& records) {
        const std::string item = WireType<T>::of(records);
        return item.find(' ') == std::string::npos ? item + "[]" : "(" + item + ")[]";
    }
};

template <typename T>
struct WireType<std::optional<T>> {
    static std::string of(ContractRecords& records) { return WireType<T>::of(records) + " | null"; }
};

template <typename R>
struct WireType<R, std::enable_if_t<IsRecord<R>::value>> {
    static std::string of(ContractRecords& records) {
        const std::string_view name = RecordTraits<R>::name;
        if (records.find(name) == records.end()) {
            records.emplace(name, "");  // taken before the fields, so a record that holds itself ends
            std::string body;
            std::apply([&](const auto&... f) { ((body += field_text(f, records)), ...); }, RecordTraits<R>::fields);
            records[std::string(name)] = "{" + body + " }";
        }
        return std::string(name);
    }

private:
    template <typename M>
    static std::string field_text(const Field<R, M>& f, ContractRecords& records) {
        if constexpr (IsOptional<M>::value) {
            return " " + std::string(f.key) + "?: " + WireType<M>::of(records) + ";";
        } else {
            return " " + std::string(f.key) + ": " + WireType<M>::of(records) + ";";
        }
    }
};

}  // namespace orlavinth::platform::commands
