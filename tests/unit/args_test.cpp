/*
 * Fixes the exact error texts and accepted values of the JSON readers, and the way command
 * arguments are looked up in a payload. Most reader tests are tables: a row holds an input and the
 * text expected for it, and one loop compares the two. The argument test covers the layer above,
 * where the reader's message is wrapped with the names of the argument and the command. The tests
 * share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/float_text.hpp"
#include "base/json_read.hpp"
#include "cmd/audio.hpp"
#include "cmd/diarize_cmd.hpp"
#include "cmd/transcribe.hpp"
#include "cmd/ui.hpp"
#include "cmd/voice_cmd.hpp"
#include "platform/args.hpp"

namespace orlavinth::cmd {
namespace {

using platform::Json;

// The reader's message for a value that must fail.
template <typename T>
std::string failure_of(const Json& value) {
    // A read that succeeds yields a text that no row expects, so a wrongly accepted value shows up
    // as an ordinary mismatch and error() is not called on a good result.
    Result<T> r = JsonRead<T>::read(value);
    if (r.ok()) return "(no failure)";
    return r.error().message();
}

// Reads a value that must fail and gives the reader's message.
using FailingRead = std::string (*)(const Json&);

// Only the function pointer knows the target type, so rows for strings, integers, vectors and
// records fit in one array.
struct FailureCase {
    FailingRead read;
    Json value;
    const char* message;
};

// Integers fail in two ways. A value of another JSON type is an invalid type, while an integer
// outside the target's range is an invalid value. So 4294967296, one past the u32 maximum, is an
// invalid value, but 2.0 is an invalid type for u32 although it has no fraction.
TEST(JsonRead, WrongValuesAreNamedByTypeAndValue) {
    const FailureCase cases[] = {
        {failure_of<std::string>, Json(5), "invalid type: integer `5`, expected a string"},
        {failure_of<std::string>, Json(-5), "invalid type: integer `-5`, expected a string"},
        {failure_of<std::string>, Json(1.5), "invalid type: floating point `1.5`, expected a string"},
        {failure_of<std::string>, Json(true), "invalid type: boolean `true`, expected a string"},
        {failure_of<std::string>, Json::object(), "invalid type: map, expected a string"},
        {failure_of<bool>, Json(), "invalid type: null, expected a boolean"},
        {failure_of<bool>, Json::array(), "invalid type: sequence, expected a boolean"},
        {failure_of<std::uint64_t>, Json("abc"), "invalid type: string \"abc\", expected u64"},
        {failure_of<std::uint64_t>, Json(-1), "invalid value: integer `-1`, expected u64"},
        {failure_of<std::uint32_t>, Json(4294967296U), "invalid value: integer `4294967296`, expected u32"},
        {failure_of<std::uint32_t>, Json(2.0), "invalid type: floating point `2.0`, expected u32"},
        {failure_of<std::int32_t>, Json(2147483648U), "invalid value: integer `2147483648`, expected i32"},
        {failure_of<std::int32_t>, Json(-2147483649LL), "invalid value: integer `-2147483649`, expected i32"},
        {failure_of<float>, Json("1"), "invalid type: string \"1\", expected f32"},
        {failure_of<std::vector<std::string>>, Json("a"), "invalid type: string \"a\", expected a sequence"},
        {failure_of<std::vector<std::string>>, Json{"a", 5}, "invalid type: integer `5`, expected a string"},
        {failure_of<bool>, Json("say \"hi\"\\\n\t\x01 é"),
         R"(invalid type: string "say \"hi\"\\\n\t\u{1} é", expected a boolean)"},
    };
    for (const FailureCase& c : cases) EXPECT_EQ(c.read(c.value), c.message) << c.value.dump();
}

// A record may be sent as an object or as an array, so both shapes have their own errors. When
// several fields are missing, the first one in field order is named: an empty object reports
// defaultName, not content. An array needs one element per field, and too few and too many give
// different messages.
TEST(JsonRead, RecordsReportTheirNameTheirMissingFieldsAndTheFirstBadMember) {
    using ui::SaveTextReq;
    // Errors from nested records and optional members carry no path: a speaker of 1.5 inside a
    // list of spans gives the bare i32 message, and so does an optional beam_size of 1.5.
    const FailureCase cases[] = {
        {failure_of<SaveTextReq>, Json("notes"), "invalid type: string \"notes\", expected struct SaveTextReq"},
        {failure_of<SaveTextReq>, Json(), "invalid type: null, expected struct SaveTextReq"},
        {failure_of<SaveTextReq>, Json{{"defaultName", "a.txt"}}, "missing field `content`"},
        {failure_of<SaveTextReq>, Json::object(), "missing field `defaultName`"},
        // Members are visited in the order they were sent, so `content` is read (and fails) first.
        {failure_of<SaveTextReq>, Json{{"content", false}, {"defaultName", 1}},
         "invalid type: boolean `false`, expected a string"},
        {failure_of<SaveTextReq>, Json{"a.txt"}, "invalid length 1, expected struct SaveTextReq with 2 elements"},
        {failure_of<SaveTextReq>, Json{"a", "b", "c"}, "invalid length 3, expected fewer elements in array"},
        {failure_of<std::vector<voice_cmd::SpeakerSpan>>, Json::parse(R"([{"start":0,"end":1,"speaker":1.5}])"),
         "invalid type: floating point `1.5`, expected i32"},
        {failure_of<transcribe::TranscribeOptions>, Json{{"path", "a.wav"}, {"beam_size", 1.5}},
         "invalid type: floating point `1.5`, expected i32"},
        {failure_of<diarize_cmd::DiarizeOptions>, Json{{"segmentation_model", "p"}}, "missing field `embedding_model`"},
    };
    for (const FailureCase& c : cases) EXPECT_EQ(c.read(c.value), c.message) << c.value.dump();
}

// Unknown keys are skipped, while array elements are matched by position alone. Both forms must
// give the same device, so one loop checks them.
TEST(JsonRead, RecordsReadFromObjectsWithExtraKeysOrFromArraysInFieldOrder) {
    const auto from_object = JsonRead<audio::AudioDevice>::read(
        Json{{"isDefault", true}, {"isInput", false}, {"id", "3"}, {"name", "Speakers"}, {"extra", {1, 2}}});
    ASSERT_TRUE(from_object.ok());
    // The order here is is_default, is_input, id, name. Changing the field order of the reader
    // would change what such an array means.
    const auto from_array = JsonRead<audio::AudioDevice>::read(Json::parse(R"([true, false, "3", "Speakers"])"));
    ASSERT_TRUE(from_array.ok());
    for (const audio::AudioDevice& d : {*from_object, *from_array}) {
        EXPECT_TRUE(d.is_default);
        EXPECT_FALSE(d.is_input);
        EXPECT_EQ(d.id, "3");
        EXPECT_EQ(d.name, "Speakers");
    }

    // An explicit null and an absent key both leave an optional field empty, shown by lang and
    // beam_size. Only path is given a required value here, so leaving out the remaining options
    // must not be an error.
    const auto options =
        JsonRead<transcribe::TranscribeOptions>::read(Json{{"path", "a.wav"}, {"lang", nullptr}, {"temperature", 1}});
    ASSERT_TRUE(options.ok());
    EXPECT_EQ(options->path, "a.wav");
    EXPECT_FALSE(options->lang.has_value());
    EXPECT_FALSE(options->beam_size.has_value());
    EXPECT_EQ(options->temperature, 1.0F);  // floats take integers
}

// The limits themselves are accepted: -2147483648 reads as an i32, while -2147483649 is refused in
// the table of wrong values above.
TEST(JsonRead, NumbersAtTheEdgesOfTheirRanges) {
    EXPECT_EQ(*JsonRead<std::uint64_t>::read(Json(std::numeric_limits<std::uint64_t>::max())),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(*JsonRead<std::int32_t>::read(Json(-2147483648LL)), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(*JsonRead<std::uint32_t>::read(Json(0)), 0U);
    // A number too large for a float becomes infinity and the read still succeeds, unlike an
    // integer that is out of range.
    EXPECT_TRUE(std::isinf(*JsonRead<float>::read(Json(1e300))));
    EXPECT_EQ(*JsonRead<double>::read(Json(-7)), -7.0);
}

// Very large and very small values switch to an exponent: 1e15 is written out in full and 1e16 is
// not, 1e-5 becomes 0.00001 and 1e-6 stays as it is. Without an exponent, a whole value keeps a
// trailing .0.
TEST(JsonRead, FloatsArePrintedInShortestRoundTripForm) {
    struct Case {
        double value;
        const char* text;
    };
    // Negative zero keeps its sign. The last two rows are the smallest positive double and the
    // largest finite one.
    const Case cases[] = {
        {1.5, "1.5"},
        {2.0, "2.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1e20, "1e20"},
        {1.25e20, "1.25e20"},
        {0.001234, "0.001234"},
        {0.0001, "0.0001"},
        {1e-5, "0.00001"},
        {1e-6, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {123456.789, "123456.789"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
    };
    for (const Case& c : cases) EXPECT_EQ(shortest_float_text(c.value, FloatStyle::float_literal), c.text) << c.value;
}

// An optional read treats null and an absent key alike, as success with no value. A required read
// hands the null to the reader, so it fails with the reader's type message after the common
// prefix.
TEST(Args, KeysAreReadFromJsonObjectsOnly) {
    const platform::Payload object = Json{{"count", 3}, {"name", nullptr}};
    EXPECT_EQ(*read_required<std::uint32_t>(object, "cmd", "count"), 3U);
    EXPECT_FALSE(read_optional<std::string>(object, "cmd", "name")->has_value());
    EXPECT_FALSE(read_optional<std::string>(object, "cmd", "absent")->has_value());
    EXPECT_EQ(read_required<std::string>(object, "cmd", "name").error().message(),
              "invalid args `name` for command `cmd`: invalid type: null, expected a string");

    // A JSON payload that is no object has no keys; a bytes payload cannot be asked for any.
    const platform::Payload array = Json{1, 2};
    EXPECT_EQ(read_required<std::uint32_t>(array, "cmd", "count").error().message(),
              "invalid args `count` for command `cmd`: command cmd missing required key count");
    // Here even an optional read is an error and not an empty value, because the payload has no
    // keys to look through.
    const platform::Payload bytes = std::vector<unsigned char>{0xFF};
    EXPECT_EQ(read_optional<std::string>(bytes, "cmd", "name").error().message(),
              "invalid args `name` for command `cmd`: command cmd expected a value for key name but the IPC call "
              "used a bytes payload");
}

}  // namespace
}  // namespace orlavinth::cmd
