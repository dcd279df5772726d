// The JSON argument reader: a text read as strictly as nolt's outputs are, then read as every kind of argument
// the commands declare, alone, in a list and in a record (from an object or an array).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json_read.hpp"
#include "base/strict_json.hpp"
#include "fuzz_input.hpp"

using namespace orlavinth;

namespace {

// The list sits inside the optional here, while Outer::labels has the optional inside the list, so
// both nestings are read.
struct Inner {
    std::uint16_t port = 0;
    std::optional<std::vector<float>> samples;
};

struct Outer {
    std::string name;
    bool on = false;
    std::int32_t count = 0;
    std::optional<std::int64_t> offset;
    std::uint64_t size = 0;
    std::uint32_t rate = 0;
    double seconds = 0.0;
    std::optional<Inner> inner;
    std::vector<std::optional<std::string>> labels;
    Json extra;
};

}  // namespace

// A specialization must stand in a namespace that encloses the template, so the unnamed namespace
// closes above and reopens below. It must also come before read_as is instantiated with the type.
template <>
struct orlavinth::RecordTraits<Inner> {
    static constexpr std::string_view name = "Inner";
    static constexpr auto fields = std::tuple{field("port", &Inner::port), field("samples", &Inner::samples)};
};

template <>
struct orlavinth::RecordTraits<Outer> {
    static constexpr std::string_view name = "Outer";
    // A member added to Outer is not part of this table until it is listed here too.
    static constexpr auto fields =
        std::tuple{field("name", &Outer::name),       field("on", &Outer::on),       field("count", &Outer::count),
                   field("offset", &Outer::offset),   field("size", &Outer::size),   field("rate", &Outer::rate),
                   field("seconds", &Outer::seconds), field("inner", &Outer::inner), field("labels", &Outer::labels),
                   field("extra", &Outer::extra)};
};

namespace {

// The fold calls one lambda per type, left to right, on the same value. A refusal is a normal
// outcome; only one with an empty message fails.
template <typename... T>
void read_as(const Json& value) {
    (
        [&] {
            auto read = JsonRead<T>::read(value);
            if (!read) fuzz::check(!read.error().message().empty(), "a refusal says why");
        }(),
        ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Escaping runs on the raw input before the parse, so it also sees text that is not JSON.
    const std::string_view text = fuzz::as_text(data, size);
    (void)quoted_escaped(text);
    auto parsed = parse_strict_json(text);
    if (!parsed) return 0;
    const Json& value = *parsed;
    // One number meets several widths: 70000 fits std::uint32_t but not std::uint16_t.
    read_as<std::string, bool, std::uint16_t, std::uint32_t, std::uint64_t, std::int32_t, std::int64_t, float, double,
            std::vector<std::string>, std::vector<std::int32_t>, std::vector<float>, Inner, Outer, std::vector<Outer>>(
        value);
    (void)unexpected_text(value);
    return 0;
}
