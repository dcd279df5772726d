// The agreement pass against a scripted sidecar: the word-commitment examples as one table, each a run of
// passes over a window of 48 kHz mono 16-bit audio (96 000 bytes a second).
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "live/agreement.hpp"
#include "live_test_support.hpp"
#include "support/fake_app.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

using live::AgreementWindow;

// One turn of a scripted run: the audio is appended first, then either a pass with the given
// answer or the stop takes place.
struct Step {
    double seconds = 0.0;               // audio appended before the pass
    // Marks the end of the chunk: 3 seconds of audio with t at 3.0 make a window that starts at 0.
    double t = 0.0;                     // session time of that chunk
    std::optional<std::string> answer;  // nullopt: the request cannot start
    bool flush = false;                 // the stop instead of a pass
};

// Turns an event into one short string for the tables. Times are rounded to two decimals, which
// hides floating-point noise, and an event of another kind prints its whole payload so that a
// mismatch shows what was sent.
std::string describe(const RecordingEvents::Emitted& e) {
    if (e.name == "live_partial") return "P:" + e.payload["text"].get<std::string>();
    if (e.name == "live_segment") {
        return fmt::format("S:{}@{:.2f}-{:.2f}", e.payload["text"].get<std::string>(), e.payload["start"].get<double>(),
                           e.payload["end"].get<double>());
    }
    return "E:" + e.payload.dump();
}

// What a pass needs around it: the events it sends, a scripted sidecar and a folder for its window files.
struct PassSetup {
    // The order of the members matters: app is built from bus, states and loop, env from dir and
    // sidecar, and context from app, env and the address of request. Because of that address, a
    // copied or moved setup would still point at the old request.
    explicit PassSetup(live::LiveRequest asked = {.lang = "en"}) : request(std::move(asked)) {}

    TempDir dir;
    RecordingEvents bus;
    platform::StateRegistry states;
    InlineMainLoop loop;
    const platform::AppHandle app{bus, states, loop};
    std::shared_ptr<ScriptedSidecar> sidecar = std::make_shared<ScriptedSidecar>();
    std::shared_ptr<live::Environment> env = test_environment(
        dir.path(), std::make_shared<std::atomic<std::int64_t>>(0), std::make_shared<Ticker>(), sidecar);
    live::LiveRequest request;
    live::AgreementContext context{app, env, &request, live::SidecarAddress{http::Client(), "x"},
                                   std::make_shared<live::ChunkGate>()};
};

TEST(AgreementPass, CommitsTheWordsTwoAnswersAgreeOn) {
    // Times come from a word's position in the answer. Three agreed words out of five over 3
    // seconds end at 3 × 3/5 = 1.80. In the full window four of seven words are already committed,
    // so the tail starts at 13 × 4/7 = 7.43. A failed request also wipes the earlier answer, which
    // is why the same words after it count as a first answer and stay partial.
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> events;  // of the last step only
    } cases[] = {
        {"the first pass commits nothing", {{3.0, 3.0, "the cat sat"}}, {"P:the cat sat"}},
        {"agreed words are committed with times by word",
         {{3.0, 3.0, "the cat sat"}, {0.0, 3.0, "the cat sat on the"}},
         {"S:the cat sat@0.00-1.80", "P:on the"}},
        {"keys ignore case and punctuation; the new answer's words are sent",
         {{2.0, 2.0, "The cat,"}, {0.0, 2.0, "the cat sat"}},
         {"S:the cat@0.00-1.33", "P:sat"}},
        {"an answer shorter than the committed words commits nothing",
         {{2.0, 2.0, "a b c"}, {0.0, 2.0, "a b c d"}, {0.0, 2.0, "a"}},
         {"P:"}},
        {"a window dated before the session starts at zero",
         {{2.5, 2.0, "x"}, {0.0, 2.0, "x"}},
         {"S:x@0.00-2.50", "P:"}},
        {"a full window commits its tail and starts afresh",
         {{6.0, 6.0, "w1 w2 w3 w4 x"},
          {0.0, 6.0, "w1 w2 w3 w4 y"},
          {7.0, 13.0, "w1 w2 w3 z4 z5 z6 z7"},
          {1.0, 14.0, "n1"}},
         {"P:n1"}},
        {"the full window's tail ends at the window's end",
         {{6.0, 6.0, "w1 w2 w3 w4 x"}, {0.0, 6.0, "w1 w2 w3 w4 y"}, {7.0, 13.0, "w1 w2 w3 z4 z5 z6 z7"}},
         {"S:z5 z6 z7@7.43-13.00", "P:"}},
        {"exactly twelve seconds is not full", {{12.0, 12.0, "a"}, {0.0, 12.0, "a b"}}, {"S:a@0.00-6.00", "P:b"}},
        {"a failed request is an empty answer",
         {{2.0, 2.0, "a b"}, {0.0, 2.0, std::nullopt}, {0.0, 2.0, "a b"}},
         {"P:a b"}},
        {"the stop sends the uncommitted words",
         {{3.0, 3.0, "a x"}, {0.0, 3.0, "a b c"}, {0.0, 3.0, {}, true}},
         {"S:b c@1.00-3.00", "P:"}},
        {"the stop with everything committed", {{3.0, 3.0, "a"}, {0.0, 3.0, "a"}, {0.0, 3.0, {}, true}}, {"P:"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PassSetup pass;
        AgreementWindow window({48000, 1, 16, true});
        for (const Step& step : c.steps) {
            // Clearing before each step leaves just the last step's events for the comparison.
            pass.bus.clear();
            // Zero seconds appends no bytes, so the next pass hears the same audio again, which is
            // how a second answer for one window is scripted.
            window.append(live::Bytes(static_cast<std::size_t>(step.seconds * 96000)), step.t);
            if (step.flush) {
                window.flush(pass.app);
                continue;
            }
            // The added spaces check that blanks around the sidecar's text do not turn into words
            // or reach the events.
            pass.sidecar->push(step.answer ? SidecarAnswer{{segment(0, 1, " " + *step.answer + " ")}, std::nullopt}
                                           : SidecarAnswer{{}, "connection refused"});
            live::run_agreement_pass(window, pass.context);
        }
        std::vector<std::string> seen;
        // Error events are left out so that the table compares committed and partial text alone.
        for (const auto& e : pass.bus.emitted())
            if (e.name != "live_error") seen.push_back(describe(e));
        EXPECT_EQ(seen, c.events);
        EXPECT_TRUE(std::filesystem::is_empty(pass.dir.path())) << "window files are deleted";
    }
}

// The second pass must send the full 1.5 seconds again, 48000 bytes or 24000 samples, and not just
// the half second added since the first.
TEST(AgreementPass, TheWholeWindowGoesToTheSidecarWithTheSessionsOptions) {
    PassSetup pass({.lang = "de", .translate = true, .init_prompt = "names"});
    AgreementWindow window({16000, 1, 16, true});
    window.append(live::Bytes(32000), 1.0);
    live::run_agreement_pass(window, pass.context);
    window.append(live::Bytes(16000), 1.5);
    live::run_agreement_pass(window, pass.context);
    const auto seen = pass.sidecar->seen();
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].samples.size(), 16000U);
    EXPECT_EQ(seen[1].samples.size(), 24000U);
    EXPECT_EQ(seen[1].options.lang, "de");
    EXPECT_EQ(seen[1].options.translate, true);
    EXPECT_EQ(seen[1].options.init_prompt, "names");
    EXPECT_EQ(seen[1].options.temperature, 0.0F);
    // rfind with position 0 can match at the start alone, so this is a prefix test on the file
    // name.
    EXPECT_EQ(std::filesystem::path(seen[0].options.path).filename().string().rfind("live_agree_", 0), 0U);
}

TEST(AgreementPass, AWindowNoPassFlushesStaysWithinItsLimit) {
    // Silent ticks add to the window without a pass once every word is committed; without a sidecar no pass runs.
    for (const bool passes_first : {true, false}) {
        SCOPED_TRACE(passes_first ? "silence after every word was committed" : "no pass at all");
        PassSetup pass;
        AgreementWindow window({48000, 1, 16, true});
        if (passes_first) {
            // Two equal answers are needed, since the first one commits nothing and the second
            // confirms it.
            for (int answer = 0; answer < 2; ++answer) {
                window.append(live::Bytes(96000), 1.0 + answer);
                pass.sidecar->push({{segment(0, 1, "a")}, std::nullopt});
                live::run_agreement_pass(window, pass.context);
            }
            // If a word were still open, the ticks below would not show the case of silence after
            // committed speech.
            ASSERT_FALSE(window.has_uncommitted());
        }
        std::size_t largest = 0;
        for (int tick = 0; tick < 60; ++tick) {
            window.append(live::Bytes(96000), 3.0 + tick);
            largest = std::max(largest, window.bytes().size());
        }
        // The bound leaves room for twelve seconds plus the one-second chunk of a tick. Without
        // trimming, sixty ticks would reach at least 5,760,000 bytes against the 1,248,000 allowed
        // here.
        EXPECT_LE(largest, std::size_t{13} * 96000);
    }
}

// Keys serve for comparing words, so case and punctuation vanish, beyond ASCII too. An apostrophe
// is dropped without splitting the word, and the ideographic space U+3000 separates words as a
// plain blank does.
TEST(AgreementPass, WordKeys) {
    EXPECT_EQ(live::normalize_word("Hello,"), "hello");
    EXPECT_EQ(live::normalize_word("\u00c9T\u00c9"), "\u00e9t\u00e9");
    EXPECT_EQ(live::normalize_word("don't"), "dont");
    EXPECT_EQ(live::normalize_word("\u00bd"), "\u00bd");  // other numbers count
    EXPECT_EQ(live::split_words(" a\u3000b\n\tc  "), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace orlavinth::test
