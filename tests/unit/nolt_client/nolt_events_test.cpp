/*
 * Checks the reading of events sent as JSON lines, first one line at a time through
 * parse_nolt_event, then as body chunks through NoltLineDecoder. The decoder holds an unfinished
 * line between feed calls and appends its items to a queue owned by the caller. A call to finish
 * must come last, to release a line that has no line feed. The parser reports a bad line as a
 * failure, whereas the decoder drops it and goes on.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "sidecar_client/nolt_events.hpp"

namespace orlavinth::sidecar_client {
namespace {

TEST(NoltEvent, ReadsEachKindWithItsMemberRules) {
    auto progress = parse_nolt_event(R"({"progress":42,"type":"progress"})");
    ASSERT_TRUE(progress.ok());
    EXPECT_EQ(std::get<ProgressEvent>(*progress).progress, 42);

    // Times may be whole numbers, 3 being read as 3.0; unknown members are ignored and the text
    // keeps its leading space.
    auto segment = parse_nolt_event(R"({"type":"segment","start":3,"end":4.5,"text":" Hi","extra":[1]})");
    ASSERT_TRUE(segment.ok());
    const auto& s = std::get<SegmentEvent>(*segment);
    EXPECT_EQ(s.start, 3.0);
    EXPECT_EQ(s.end, 4.5);
    EXPECT_EQ(s.text, " Hi");
    EXPECT_FALSE(s.speaker.has_value());

    auto labelled = parse_nolt_event(R"({"type":"segment","start":0,"end":1,"text":"x","speaker":2})");
    ASSERT_TRUE(labelled.ok());
    EXPECT_EQ(std::get<SegmentEvent>(*labelled).speaker, 2);
    // An explicit null means the same as a missing speaker.
    auto unlabelled = parse_nolt_event(R"({"type":"segment","start":0,"end":1,"text":"x","speaker":null})");
    ASSERT_TRUE(unlabelled.ok());
    EXPECT_FALSE(std::get<SegmentEvent>(*unlabelled).speaker.has_value());

    auto error = parse_nolt_event(R"({"type":"error","message":"boom"})");
    ASSERT_TRUE(error.ok());
    // The code may be missing, but the refusals below show that the message may not.
    EXPECT_FALSE(std::get<ErrorEvent>(*error).code.has_value());
    EXPECT_EQ(std::get<ErrorEvent>(*error).message, "boom");

    auto result = parse_nolt_event(R"({"type":"result","text":"all"})");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(std::get<ResultEvent>(*result).text, "all");
}

TEST(NoltEvent, RefusesLinesThatBreakTheRules) {
    const char* refused[] = {
        R"({"type":"progress","progress":42.5})",      // a fraction
        R"({"type":"Progress","progress":1})",         // kinds are case-sensitive
        R"({"type":"hello"})",                         // no such kind
        R"({"progress":1})",                           // no type
        R"({"type":"segment","start":0,"text":"x"})",  // end missing
        R"({"type":"segment","start":0,"end":1,"text":"x","speaker":1.5})",
        R"({"type":"error","code":"x"})",  // message missing
        R"({"type":"result","text":"a"} trailing)",
        R"(["type","progress"])",
    };
    for (const char* line : refused) EXPECT_FALSE(parse_nolt_event(line).ok()) << line;
}

// Decodes `chunks` as one body and returns the kinds of the events, in order ("progress:10", "segment: Hi").
std::vector<std::string> decode(const std::vector<std::string>& chunks) {
    // One decoder takes all the chunks, since a line may begin in one and end in another.
    NoltLineDecoder decoder;
    std::deque<NoltItem> items;
    for (const auto& chunk : chunks) decoder.feed(chunk, items);
    decoder.finish(items);
    std::vector<std::string> out;
    for (const auto& item : items) {
        // An item holds an event or a failure. A failed item is labelled "error" and an error
        // event from the body "error-event", so the tests can tell them apart.
        if (!item) {
            out.push_back("error");
        } else if (const auto* p = std::get_if<ProgressEvent>(&item.value())) {
            out.push_back("progress:" + std::to_string(p->progress));
        } else if (const auto* s = std::get_if<SegmentEvent>(&item.value())) {
            out.push_back("segment:" + s->text);
        } else if (std::holds_alternative<ResultEvent>(item.value())) {
            out.push_back("result");
        } else {
            out.push_back("error-event");
        }
    }
    return out;
}

TEST(NoltLineDecoder, YieldsOneEventPerLineHoweverTheBodyIsCut) {
    const std::string body =
        "{\"type\":\"progress\",\"progress\":10}\n"
        "{\"type\":\"segment\",\"start\":0,\"end\":2.5,\"text\":\"Hello there\"}\r\n"
        "   \n"
        "\n"
        "{\"type\":\"progress\",\"progress\":100}\n"
        "{\"type\":\"result\",\"text\":\"Hello there\"}";  // the last line has no line feed
    const std::vector<std::string> expected = {"progress:10", "segment:Hello there", "progress:100", "result"};

    EXPECT_EQ(decode({body}), expected);
    // Every possible cut into two chunks, and one byte at a time.
    for (std::size_t cut = 0; cut <= body.size(); ++cut) {
        // Cuts at 0 and at the full size add an empty chunk, and one cut falls between the
        // carriage return and the line feed; none of these may change the events.
        EXPECT_EQ(decode({body.substr(0, cut), body.substr(cut)}), expected) << "cut at " << cut;
    }
    std::vector<std::string> bytes;
    for (char c : body) bytes.emplace_back(1, c);
    EXPECT_EQ(decode(bytes), expected);
}

// Three lines fail in a row, for bad JSON, an unknown kind and a fractional progress, and none
// leaves an "error" label behind.
TEST(NoltLineDecoder, SkipsLinesThatAreNoEventsAndReadsOn) {
    const std::string body =
        "not json\n"
        "{\"type\":\"hello\"}\n"
        "{\"type\":\"progress\",\"progress\":5.5}\n"
        "{\"type\":\"segment\",\"start\":0,\"end\":1,\"text\":\"caf\xC3\xA9 \xFF\"}\n";
    // The invalid byte FF comes out as the replacement character U+FFFD, bytes EF BF BD, while the
    // valid two-byte é is kept, so the segment is not lost.
    EXPECT_EQ(decode({body}), (std::vector<std::string>{"segment:caf\xC3\xA9 \xEF\xBF\xBD"}));
}

}  // namespace
}  // namespace orlavinth::sidecar_client
