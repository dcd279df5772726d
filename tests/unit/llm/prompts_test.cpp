/*
 * Checks that a model's thinking block is removed from finished text and from a stream, and that
 * prompts get the right layout for each chat family. The tests compare literal texts, mostly row
 * by row from tables. ThinkFilter is the one object here that carries state between calls, so each
 * case builds its own and feeds it the pieces in order. chat_family picks the layout from a model
 * id, and summary_prompt then fills that layout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "llm/catalogue.hpp"
#include "llm/prompts.hpp"

namespace orlavinth::llm {
namespace {

TEST(StripThink, KeepsWhatSurroundsTheFirstClosedBlock) {
    struct Case {
        const char* in;
        const char* out;
    };
    // What stood on both sides of a removed block is joined as it is, so "Intro " and " end" meet
    // with two spaces. The first row also loses the two newlines that followed its block.
    const std::vector<Case> cases = {
        {"<think>plan</think>\n\nHello", "Hello"},
        {"Intro <think>a</think> end <think>b</think>", "Intro  end <think>b</think>"},
        {"  no block  ", "  no block  "},                  // unchanged, not trimmed
        {"<think>never closes ", "<think>never closes "},  // unchanged
        {"a</think>b<think>c", "a</think>b<think>c"},      // a closing mark before the opening is no block
        {"x</think>y<think>z</think> w", "x</think>y w"},  // the block is the one after the opening
        {"<think></think>", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(strip_think(c.in), c.out) << c.in;
}

// Each piece, then what the stream sends for it ("-" for nothing).
TEST(ThinkFilter, StreamsOnlyOnceTheThinkingBlockHasClosed) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::string> sent;
    };
    // Blank lines after the block are sent on here, whereas strip_think drops them. An opening
    // mark split over two pieces is not recognised, so everything then passes, the closing mark
    // included.
    const std::vector<Case> cases = {
        {"block, blank lines, word", {"<think>", "\n\n", "</think>", "\n\n", "word"}, {"-", "-", "-", "\n\n", "word"}},
        {"text left by the block is sent as one piece",
         {"<think>", "x", "</think>Hi", " there"},
         {"-", "-", "Hi", " there"}},
        {"never thinks", {"Hello", " world"}, {"Hello", " world"}},
        {"never closes", {"<think>", "a", "b"}, {"-", "-", "-"}},
        {"opening split over two pieces", {"<thi", "nk>", "a</think>", "b"}, {"<thi", "nk>", "a</think>", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThinkFilter filter;
        std::vector<std::string> sent;
        // A fresh `out` for each piece keeps earlier text from showing up again, and "-" holds the
        // place of a silent piece so that both lists stay aligned.
        for (const std::string& piece : c.pieces) {
            std::string out;
            sent.push_back(filter.take(piece, out) ? out : "-");
        }
        EXPECT_EQ(sent, c.sent);
    }
}

TEST(ChatFamily, EachCatalogueIdTakesItsLayout) {
    const std::vector<std::pair<std::string, ChatFamily>> expected = {
        {"qwen3-0.6b-q8", ChatFamily::qwen},   {"qwen3-1.7b-q4km", ChatFamily::qwen},
        {"qwen3-4b-q4km", ChatFamily::qwen},   {"phi-3.5-mini-q4km", ChatFamily::phi},
        {"phi-4-mini-q4km", ChatFamily::phi4}, {"llama-3.2-3b-q4km", ChatFamily::llama},
        {"hy-mt1.5-1.8b", ChatFamily::qwen},   {"My-PHI4", ChatFamily::phi4},
    };
    // A model added to the catalogue fails here until the table is extended. Only the count is
    // compared, not the ids.
    ASSERT_EQ(catalogue().size(), 7u);
    for (const auto& [id, family] : expected) EXPECT_EQ(chat_family(id), family) << id;
}

TEST(SummaryPrompt, FillsTheLayoutWithTrimmedTexts) {
    EXPECT_EQ(summary_prompt(ChatFamily::qwen, " Sum up ", "\n text \n"),
              "<|im_start|>user\nSum up\n\nTranscript:\ntext /no_think<|im_end|>\n<|im_start|>assistant\n");
    EXPECT_EQ(summary_prompt(ChatFamily::llama, "I", "T"),
              "<|start_header_id|>user<|end_header_id|>\n\nI\n\nTranscript:\nT<|eot_id|><|start_header_id|>assistant"
              "<|end_header_id|>\n\n");
    EXPECT_EQ(summary_prompt(ChatFamily::phi, "I", "T"), "<|user|>\nI\n\nTranscript:\nT<|end|>\n<|assistant|>\n");
    EXPECT_EQ(summary_prompt(ChatFamily::phi4, "I", "T"),
              "<|im_start|>user<|im_sep|>I\n\nTranscript:\nT<|im_end|><|im_start|>assistant<|im_sep|>");
    // Unlike the summary texts, the segment to translate keeps its outer spaces.
    EXPECT_EQ(translation_prompt("German", " Hi "),
              "Translate the following segment into German, without additional explanation.\n\n Hi ");
}

TEST(SummaryPrompt, CutsTheTranscriptAt24000Characters) {
    // Recovers the transcript by taking off the fixed text around it, so it depends on the exact
    // phi layout.
    const auto transcript_in = [](const std::string& transcript) {
        const std::string prompt = summary_prompt(ChatFamily::phi, "I", transcript);
        const std::string head = "<|user|>\nI\n\nTranscript:\n";
        return prompt.substr(head.size(), prompt.size() - head.size() - std::string("<|end|>\n<|assistant|>\n").size());
    };
    EXPECT_EQ(transcript_in(std::string(24'000, 'a')).size(), 24'000u);
    EXPECT_EQ(transcript_in(std::string(24'000, 'a') + "b"), std::string(24'000, 'a'));
    std::string wide;
    for (int i = 0; i < 24'000; ++i) wide += "\xC3\xA9";  // é: two bytes, one character
    // These are 48,000 bytes; a limit counted in bytes would keep only 12,000 characters.
    EXPECT_EQ(transcript_in(wide), wide);
    EXPECT_EQ(transcript_in(wide + "\xC3\xA9"), wide);
    // The cut comes before the trim: spaces past the cut do not count.
    EXPECT_EQ(transcript_in(std::string(23'999, 'a') + " b"), std::string(23'999, 'a'));
}

}  // namespace
}  // namespace orlavinth::llm
