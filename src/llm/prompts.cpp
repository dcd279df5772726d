/*
 * Builds the prompts and cleans the answers of the language models. A model id is mapped to a chat
 * family, whose layout then wraps the instruction and the shortened transcript. On the way back,
 * strip_think cuts the thinking block from a text, and ThinkFilter uses it to decide piece by
 * piece what may be shown while the answer is still growing.
 */
#include "llm/prompts.hpp"

#include <fmt/core.h>

#include "base/ascii_text.hpp"
#include "base/text_trim.hpp"

namespace orlavinth::llm {
namespace {

constexpr std::size_t k_transcript_characters = 24'000;
constexpr std::string_view k_open = "<think>";
constexpr std::string_view k_close = "</think>";

// The first `count` characters (Unicode scalar values) of UTF-8 text.
std::string_view first_characters(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls
        // only where a new one starts. For "aéb" and a count of 2, the third character starts at
        // byte 3 and "aé" is returned.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen == count) return text.substr(0, i);
        ++seen;
    }
    return text;
}

}  // namespace

ChatFamily chat_family(std::string_view model_id) {
    const std::string id = ascii_lowercase(model_id);
    // Must come before the plain "phi" test, which would match these ids too.
    if (id.find("phi-4") != std::string::npos || id.find("phi4") != std::string::npos) return ChatFamily::phi4;
    if (id.find("phi") != std::string::npos) return ChatFamily::phi;
    if (id.find("llama") != std::string::npos) return ChatFamily::llama;
    return ChatFamily::qwen;
}

std::string summary_prompt(ChatFamily family, std::string_view instruction, std::string_view transcript) {
    // Cut first, trimmed second: leading white space counts towards the limit, so the result can
    // be shorter than 24,000 characters even for a long transcript.
    const std::string_view text = trim_white_space(first_characters(transcript, k_transcript_characters));
    const std::string_view prompt = trim_white_space(instruction);
    switch (family) {
        case ChatFamily::llama:
            return fmt::format(
                "<|start_header_id|>user<|end_header_id|>\n\n{}\n\nTranscript:\n{}<|eot_id|>"
                "<|start_header_id|>assistant<|end_header_id|>\n\n",
                prompt, text);
        case ChatFamily::phi:
            return fmt::format("<|user|>\n{}\n\nTranscript:\n{}<|end|>\n<|assistant|>\n", prompt, text);
        case ChatFamily::phi4:
            return fmt::format(
                "<|im_start|>user<|im_sep|>{}\n\nTranscript:\n{}<|im_end|><|im_start|>assistant<|im_sep|>", prompt,
                text);
        // Leaves the switch for the return below, whose "/no_think" asks Qwen to answer without a
        // thinking block.
        case ChatFamily::qwen:
            break;
    }
    return fmt::format("<|im_start|>user\n{}\n\nTranscript:\n{} /no_think<|im_end|>\n<|im_start|>assistant\n", prompt,
                       text);
}

std::string translation_prompt(std::string_view target, std::string_view segment) {
    return fmt::format("Translate the following segment into {}, without additional explanation.\n\n{}", target,
                       segment);
}

std::string strip_think(std::string_view text) {
    const std::size_t open = text.find(k_open);
    if (open == std::string_view::npos) return std::string(text);
    // Only a block that closes after it opens; a stray closing mark before it would repeat the text between.
    const std::size_t close = text.find(k_close, open + k_open.size());
    // A block that is still open leaves the text whole, its opening mark included.
    if (close == std::string_view::npos) return std::string(text);
    // "A <think>x</think> B" becomes "A " plus " B"; only the outer ends are trimmed, so both
    // inner spaces stay.
    const std::string joined = std::string(text.substr(0, open)).append(text.substr(close + k_close.size()));
    return std::string(trim_white_space(joined));
}

bool ThinkFilter::take(std::string_view piece, std::string& to_send) {
    // Collected before any decision, so full_text() also holds what is never sent.
    m_full.append(piece);
    if (m_streaming) {
        to_send.assign(piece);
        return true;
    }
    // Searches everything so far, not just this piece, because the mark may arrive split, as
    // "</th" and "ink>".
    if (m_full.find(k_close) != std::string::npos) {
        m_streaming = true;
        to_send = strip_think(m_full);
        // After "<think>" and "x</think>" nothing is left to send yet, but streaming is on, so the
        // next piece goes out as it comes.
        return !to_send.empty();
    }
    if (m_full.find(k_open) != std::string::npos) return false;
    m_streaming = true;
    to_send.assign(piece);
    return true;
}

}  // namespace orlavinth::llm
