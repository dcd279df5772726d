// The texts the language models are given and what is kept of their answers: chat layouts per model family,
// the transcript cut, the translation instruction, thinking blocks and the streaming of a summary. Pure text
// rules; any thread.
#pragma once

#include <string>
#include <string_view>

namespace orlavinth::llm {

enum class ChatFamily { qwen, llama, phi, phi4 };

// By the lower-cased model id: "phi-4" or "phi4", then "phi", then "llama"; anything else is Qwen.
ChatFamily chat_family(std::string_view model_id);

// The summary prompt: the instruction and the transcript, each trimmed, the transcript first cut to its first
// 24,000 characters, in the family's chat layout.
std::string summary_prompt(ChatFamily family, std::string_view instruction, std::string_view transcript);

// The prompt of one segment of local translation; the segment goes in as given.
std::string translation_prompt(std::string_view target, std::string_view segment);

// The text without its thinking block: what stands before the first "<think>" joined to what follows the first
// "</think>" after it, trimmed. Without such a block, the text unchanged (not trimmed).
std::string strip_think(std::string_view text);

// The streaming rule of a summary: nothing is sent while the answer opens with a thinking block; once it has
// closed, what the block leaves is sent as one piece, and every later piece as it comes. An answer that never
// thinks streams from its first piece.
class ThinkFilter {
public:
    // Takes the next generated piece; returns the text to send now, if any.
    bool take(std::string_view piece, std::string& to_send);
    const std::string& full_text() const { return m_full; }

private:
    std::string m_full;
    bool m_streaming = false;
};

}  // namespace orlavinth::llm
