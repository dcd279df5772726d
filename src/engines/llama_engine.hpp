// Text generation with a GGUF model on llama.cpp: the process-wide backend, a loaded model, and one generation run
// (context, prompt batch, greedy sampler) from a prompt to its text. Summaries, local translation and one-shot
// prompts differ only in their settings and in the words their failures are reported with. Every call blocks
// its thread: a blocking worker only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"

struct llama_model;

namespace orlavinth::engines::llama {

// How each caller words the failure of a step. Each pattern is formatted with the library's own text as its
// argument {0}; the load pattern gets the model path as {0} and the library's text as {1}.
struct StepTexts {
    std::string_view init;           // the backend could not be initialised
    std::string_view load;           // the model could not be loaded
    std::string_view context;        // the context could not be created
    std::string_view tokenize;       // the prompt could not be tokenised
    std::string_view batch;          // a token did not fit the batch
    std::string_view prompt_decode;  // the prompt could not be decoded, or is longer than the context
    std::string_view token_text;     // a generated token could not be turned into text
    std::string_view decode;         // a generated token could not be decoded
};

enum class EmptyPrompt {
    fails,         // "Prompt tokenised to zero tokens"
    empty_result,  // the generated text is ""
};

struct GenerationSettings {
    std::uint32_t context_tokens = 0;  // n_ctx, and n_batch with it
    std::uint32_t min_batch = 0;       // the prompt batch holds at least this many tokens
    std::uint32_t max_new_tokens = 0;
    EmptyPrompt empty_prompt = EmptyPrompt::fails;
};

// Initialises the backend once for the process and routes the library's log lines into ours. Later calls
// return at once. The failure text is `texts.init` around the library's.
Result<void> acquire_backend(const StepTexts& texts);

// A loaded model; released when the last owner lets go.
class Model {
public:
    // Places up to `gpu_layers` layers on a GPU when there is one. Takes the backend first. A file llama.cpp would
    // end the process over is refused before it gets it: its header is checked here, and a file new since its last
    // trial load (by size and modification time) is loaded in a child process first.
    static Result<Model> load(const std::filesystem::path& path, std::int32_t gpu_layers, const StepTexts& texts);

    const std::filesystem::path& path() const { return m_path; }
    llama_model* get() const { return m_model.get(); }

private:
    Model(std::filesystem::path path, std::shared_ptr<llama_model> model)
        : m_path(std::move(path)), m_model(std::move(model)) {}

    std::filesystem::path m_path;
    std::shared_ptr<llama_model> m_model;
};

// Receives each generated piece of text as it comes, already valid UTF-8.
using PieceSink = std::function<void(std::string_view piece)>;

// Runs one prompt in a fresh context: tokenise (special tokens parsed, the model's beginning-of-text token
// added), decode it in one batch, then take the most probable token until end-of-generation or the budget is used
// up. Returns the whole text as generated. Every handle is released on every path.
Result<std::string> generate(const Model& model, std::string_view prompt, const GenerationSettings& settings,
                             const StepTexts& texts, const PieceSink& on_piece = {});

// The validation child's side: loads the file on the CPU, opens a small context and decodes one token, so whatever
// llama.cpp would end the process over happens there. Whether llama.cpp loaded the model. Only in that child: it
// initialises the backend without routing the library's log.
bool trial_load(const std::filesystem::path& path);

}  // namespace orlavinth::engines::llama
