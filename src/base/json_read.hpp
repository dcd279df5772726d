// Typed reading of one JSON value, with the reader messages the front end was written against
// ("invalid type: string \"abc\", expected u64", "missing field `content`").
//
// JsonRead<T>::read(value) -> Result<T>, where the error's message is the reader message alone. Supported: text,
// boolean, the integer types, f32/f64, std::vector<T>, std::optional<T> (inside records), Json (any
// value) and records declared through RecordTraits (below).
//
// Declaring a record, for example:
//     struct SaveTextReq { std::string default_name; std::string content; };
//     template <> struct RecordTraits<SaveTextReq> {
//         static constexpr std::string_view name = "SaveTextReq";
//         static constexpr auto fields = std::tuple{field("defaultName", &SaveTextReq::default_name),
//                                                   field("content", &SaveTextReq::content)};
//     };
// Fields in declared order; a std::optional member may be missing or null. A record reads from a JSON object
// (unknown keys ignored) or from a JSON array of its fields in declared order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"

namespace orlavinth {

// --- reader messages ---

// How a reader message names a value it did not expect: `string "abc"`, `integer \`5\``, `floating point \`1.5\``,
// `boolean \`true\``, `null`, `map`, `sequence`.
std::string unexpected_text(const Json& value);
std::string invalid_type(const Json& value, std::string_view expected);
std::string invalid_value_unsigned(std::uint64_t value, std::string_view expected);
std::string invalid_value_signed(std::int64_t value, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view field);
// The text in double quotes, with quotes, backslashes, controls and invisible format characters escaped
// (\", \\, \n, \u{200b}).
std::string quoted_escaped(std::string_view text);

// --- readers ---

template <typename T, typename = void>
struct JsonRead;  // no reader for this type

template <>
struct JsonRead<std::string> {
    static constexpr std::string_view expected = "a string";
    static std::string signature() { return "text"; }
    static Result<std::string> read(const Json& value);
};

template <>
struct JsonRead<bool> {
    static constexpr std::string_view expected = "a boolean";
    static std::string signature() { return "boolean"; }
    static Result<bool> read(const Json& value);
};

template <>
struct JsonRead<Json> {
    static std::string signature() { return "any JSON value"; }
    static Result<Json> read(const Json& value) { return value; }
};

template <typename T>
struct IntegerNames;
template <>
struct IntegerNames<std::uint16_t> {
    static constexpr std::string_view type_name = "u16", description = "unsigned 16-bit integer";
};
template <>
struct IntegerNames<std::uint32_t> {
    static constexpr std::string_view type_name = "u32", description = "unsigned 32-bit integer";
};
template <>
struct IntegerNames<std::uint64_t> {
    static constexpr std::string_view type_name = "u64", description = "unsigned 64-bit integer";
};
template <>
struct IntegerNames<std::int32_t> {
    static constexpr std::string_view type_name = "i32", description = "32-bit integer";
};
template <>
struct IntegerNames<std::int64_t> {
    static constexpr std::string_view type_name = "i64", description = "64-bit integer";
};

// Integers: a JSON integer in range; a fraction is a wrong type, an integer out of range a wrong value.
template <typename T>
struct JsonRead<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr std::string_view expected = IntegerNames<T>::type_name;
    static std::string signature() { return std::string(IntegerNames<T>::description); }
    static Result<T> read(const Json& value) {
        using Limits = std::numeric_limits<T>;
        if (value.is_number_unsigned() || (value.is_number_integer() && value.template get<std::int64_t>() >= 0)) {
            const auto v = value.template get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(Limits::max())) return Error(invalid_value_unsigned(v, expected));
            return static_cast<T>(v);
        }
        if (value.is_number_integer()) {
            const auto v = value.template get<std::int64_t>();
            if (v < static_cast<std::int64_t>(Limits::min())) return Error(invalid_value_signed(v, expected));
            return static_cast<T>(v);
        }
        return Error(invalid_type(value, expected));
    }
};

// Floats take any JSON number, integers included.
template <>
struct JsonRead<double> {
    static constexpr std::string_view expected = "f64";
    static std::string signature() { return "64-bit float"; }
    static Result<double> read(const Json& value);
};

template <>
struct JsonRead<float> {
    static constexpr std::string_view expected = "f32";
    static std::string signature() { return "32-bit float"; }
    static Result<float> read(const Json& value);
};

// A list: the first element that fails gives its own message.
template <typename T>
struct JsonRead<std::vector<T>> {
    static constexpr std::string_view expected = "a sequence";
    static std::string signature() { return "list of " + JsonRead<T>::signature(); }
    static Result<std::vector<T>> read(const Json& value) {
        if (!value.is_array()) return Error(invalid_type(value, expected));
        std::vector<T> out;
        out.reserve(value.size());
        for (const Json& element : value) {
            T item = ORL_TRY(JsonRead<T>::read(element));
            out.push_back(std::move(item));
        }
        return out;
    }
};

// Inside records: null means absent.
template <typename T>
struct JsonRead<std::optional<T>> {
    static std::string signature() { return JsonRead<T>::signature() + "?"; }
    static Result<std::optional<T>> read(const Json& value) {
        if (value.is_null()) return std::optional<T>();
        T inner = ORL_TRY(JsonRead<T>::read(value));
        return std::optional<T>(std::move(inner));
    }
};

// --- records ---

template <typename T>
struct RecordTraits;  // specialise per record: `name` and `fields`

template <typename R, typename M>
struct Field {
    std::string_view key;
    M R::*member;
};

template <typename R, typename M>
constexpr Field<R, M> field(std::string_view key, M R::*member) {
    return {key, member};
}

template <typename T, typename = void>
struct IsRecord : std::false_type {};
template <typename T>
struct IsRecord<T, std::void_t<decltype(RecordTraits<T>::fields)>> : std::true_type {};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename R>
struct JsonRead<R, std::enable_if_t<IsRecord<R>::value>> {
    static std::string signature() { return std::string(RecordTraits<R>::name); }
    static std::string expected() { return "struct " + std::string(RecordTraits<R>::name); }

    static Result<R> read(const Json& value) {
        if (value.is_object()) return read_object(value);
        if (value.is_array()) return read_array(value);
        return Error(invalid_type(value, expected()));
    }

private:
    static constexpr auto& fields = RecordTraits<R>::fields;
    static constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;

    // Calls visit(index, field) for each field in declared order until one returns true; returns whether one did.
    template <typename Visit>
    static bool any_field(Visit&& visit) {
        return any_field_of(visit, std::make_index_sequence<count>{});
    }
    template <typename Visit, std::size_t... I>
    static bool any_field_of(Visit& visit, std::index_sequence<I...>) {
        return (visit(I, std::get<I>(fields)) || ...);
    }

    template <typename M>
    static std::optional<std::string> read_into(const Json& value, M& target) {
        Result<M> r = JsonRead<M>::read(value);
        if (!r) return r.error().message();
        target = std::move(r).value();
        return std::nullopt;
    }

    // Members in the object's own key order; then the missing ones in declared order.
    static Result<R> read_object(const Json& value) {
        R out{};
        std::array<bool, count> seen{};
        std::optional<std::string> failure;
        for (auto it = value.begin(); it != value.end() && !failure; ++it) {
            any_field([&](std::size_t index, const auto& f) {
                if (it.key() != f.key) return false;
                seen[index] = true;
                failure = read_into(it.value(), out.*f.member);
                return true;
            });
        }
        if (!failure) {
            any_field([&](std::size_t index, const auto& f) {
                using Member = std::remove_cvref_t<decltype(out.*f.member)>;
                if (seen[index] || IsOptional<Member>::value) return false;
                failure = missing_field(f.key);
                return true;
            });
        }
        if (failure) return Error(std::move(*failure));
        return out;
    }

    // Every field must be present, optional ones too (as null); extra elements are refused.
    static Result<R> read_array(const Json& value) {
        R out{};
        std::optional<std::string> failure;
        any_field([&](std::size_t index, const auto& f) {
            if (index >= value.size()) {
                failure = invalid_length(
                    index, expected() + " with " + std::to_string(count) + (count == 1 ? " element" : " elements"));
            } else {
                failure = read_into(value[index], out.*f.member);
            }
            return failure.has_value();
        });
        if (failure) return Error(std::move(*failure));
        if (value.size() > count) return Error(invalid_length(value.size(), "fewer elements in array"));
        return out;
    }
};

}  // namespace orlavinth
