/*
 * Loads GGUF models through llama.cpp and continues a prompt with the most probable token at each
 * step. Model::load starts the process-wide backend, checks the path and the file, and only then
 * hands the file to the library. generate makes a new context for each call, decodes the whole
 * prompt as one batch, then feeds every chosen token back alone until an end token or the limit.
 * Most failures are worded through the caller's StepTexts patterns, while trial_load answers only
 * whether the model loaded.
 */
#include "engines/llama_engine.hpp"

#include <llama-cpp.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

#include <fmt/core.h>

#include "base/logging.hpp"
#include "base/utf8_text.hpp"
#include "engines/gguf_header.hpp"
#include "engines/model_validation.hpp"

namespace orlavinth::engines::llama {
namespace {

constexpr std::string_view k_target = "orlavinth::engines::llama";
constexpr std::string_view k_zero_tokens = "Prompt tokenised to zero tokens";
constexpr std::string_view k_null_model = "null result from llama cpp";
// The trial decodes a single token, so a small context is enough and keeps its buffers small.
constexpr std::uint32_t k_trial_context_tokens = 256;

// The pattern is known only at run time, so fmt cannot check it while compiling; one that does not
// fit a single argument throws when formatted.
std::string step_error(std::string_view pattern, std::string_view detail) {
    return fmt::format(fmt::runtime(pattern), detail);
}

// The library writes its lines in pieces (a level, then continuations); each thread gathers its own line.
void route_log(ggml_log_level level, const char* text, void* /*user*/) {
    thread_local std::string line;
    thread_local ggml_log_level line_level = GGML_LOG_LEVEL_INFO;
    // A continuation keeps the level of the line it belongs to; any other piece sets a new one.
    if (level != GGML_LOG_LEVEL_CONT) line_level = level;
    if (text != nullptr) line += text;
    // Text waits in the buffer until a newline ends it: "load" followed by " done\n" is logged
    // once, as "load done".
    if (line.empty() || line.back() != '\n') return;
    line.pop_back();
    // Converted only when the line is whole, so a character split between two pieces is joined
    // again first.
    const std::string message = lossy_utf8(line);
    line.clear();
    switch (line_level) {
        case GGML_LOG_LEVEL_ERROR:
            logging::error(k_target, message);
            return;
        case GGML_LOG_LEVEL_WARN:
            logging::warn(k_target, message);
            return;
        // The library's informational lines go one level lower, to debug; levels without a case of
        // their own end up in trace.
        case GGML_LOG_LEVEL_INFO:
            logging::debug(k_target, message);
            return;
        default:
            logging::trace(k_target, message);
            return;
    }
}

// Without a callback the loader prints progress dots to stderr.
bool keep_loading(float /*progress*/, void* /*user*/) {
    // Returning false would make llama.cpp abandon the load.
    return true;
}

// Only 1 and -1 have a text of their own; a code of 2 gives "Decode Error 2: unknown".
std::string decode_error_text(std::int32_t code) {
    switch (code) {
        case 1:
            return "Decode Error 1: NoKvCacheSlot";
        case -1:
            return "Decode Error -1: n_tokens == 0";
        default:
            return fmt::format("Decode Error {}: unknown", code);
    }
}

std::string nul_text(std::size_t position) {
    return fmt::format("nul byte found in provided data at position: {}", position);
}

// A batch for one sequence with a fixed capacity.
class Batch {
public:
    // The 0 asks for token ids instead of embeddings, and the 1 leaves room for one sequence id
    // per token. The library allocates the arrays and the destructor frees them, which is why
    // copying is deleted.
    explicit Batch(std::int32_t capacity) : m_capacity(capacity), m_batch(llama_batch_init(capacity, 0, 1)) {}
    ~Batch() { llama_batch_free(m_batch); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    Result<void> add(llama_token token, llama_pos position, bool output) {
        // The arrays never grow, so this check is what keeps the writes below inside them.
        if (m_batch.n_tokens >= m_capacity) return Error(fmt::format("Insufficient Space of {}", m_capacity));
        const auto i = static_cast<std::size_t>(m_batch.n_tokens);
        m_batch.token[i] = token;
        m_batch.pos[i] = position;
        m_batch.n_seq_id[i] = 1;
        // Every token belongs to sequence 0, the only one in use.
        m_batch.seq_id[i][0] = 0;
        // Logits can be sampled only at entries flagged here.
        m_batch.logits[i] = output ? 1 : 0;
        ++m_batch.n_tokens;
        return {};
    }
    // Resets the count alone; the arrays stay allocated and the next add overwrites them from the
    // start.
    void clear() { m_batch.n_tokens = 0; }
    std::int32_t size() const { return m_batch.n_tokens; }
    const llama_batch& get() const { return m_batch; }

private:
    std::int32_t m_capacity;
    llama_batch m_batch;
};

Result<std::vector<llama_token>> tokenize(const llama_vocab* vocab, std::string_view text) {
    // The reported position is a byte offset from zero: a NUL right after one ASCII letter is at
    // 1.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) return Error(nul_text(nul));
    // Keeps the length well inside 32 bits, so the cast and the sum for the buffer size below
    // cannot overflow.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2)) {
        return Error("the prompt is too long to tokenise");
    }
    const auto length = static_cast<std::int32_t>(text.size());
    // A first guess of one token per two bytes, and at least 8: a text of 4 bytes gets room for 8
    // tokens, one of 100 bytes gets 51.
    std::int32_t room = std::max<std::int32_t>(7, length / 2) + 1;
    std::vector<llama_token> tokens(static_cast<std::size_t>(room));
    // The two flags add the special tokens the model expects around a text, and read special-token
    // markup in the prompt as tokens instead of plain text.
    std::int32_t n = llama_tokenize(vocab, text.data(), length, tokens.data(), room, true, true);
    // A negative result is the room needed: 60 tokens offered 51 places give -60, and the second
    // call gets exactly 60. The smallest 32-bit value signals an overflow instead and has no
    // positive counterpart, so it is not negated here.
    if (n < 0 && n != std::numeric_limits<std::int32_t>::min()) {
        room = -n;
        tokens.resize(static_cast<std::size_t>(room));
        n = llama_tokenize(vocab, text.data(), length, tokens.data(), room, true, true);
    }
    // Widened to 64 bits first, because negating the smallest 32-bit value would overflow.
    if (n < 0) return Error(fmt::format("the tokenizer needs room for {} tokens", -static_cast<std::int64_t>(n)));
    tokens.resize(static_cast<std::size_t>(n));
    return tokens;
}

Result<std::string> token_piece(const llama_vocab* vocab, llama_token token) {
    std::string bytes(8, '\0');
    std::int32_t n = llama_token_to_piece(vocab, token, bytes.data(), 8, 0, true);
    // Pieces of up to 8 bytes fit the first attempt. A longer one returns its size negated, so -11
    // leads to a second call with 11 bytes.
    if (n < 0) {
        bytes.assign(static_cast<std::size_t>(-n), '\0');
        n = llama_token_to_piece(vocab, token, bytes.data(), -n, 0, true);
        if (n < 0) return Error(fmt::format("Insufficient Buffer Space {}", -n));
    }
    bytes.resize(static_cast<std::size_t>(n));
    return lossy_utf8(bytes);
}

// The header first, then a trial load in a child for a file new since its last one. A header that does not hold
// together gets llama.cpp's own answer to such a file; the reason goes to the log.
Result<void> check_before_loading(const std::filesystem::path& path, const std::string& shown) {
    const GgufCheck header = check_gguf_header(path);
    switch (header.fault) {
        case GgufFault::none:
            break;
        case GgufFault::malformed:
            logging::warn(k_target, "not a GGUF model llama.cpp can read",
                          {{"path", shown}, {"reason", header.reason}});
            return Error(std::string(k_null_model));
        // The reason itself becomes the error, as llama.cpp would end the process over such a file
        // and has no refusal to imitate. The trial load is skipped.
        case GgufFault::unsafe:
            logging::warn(k_target, "a GGUF model llama.cpp cannot load", {{"path", shown}, {"reason", header.reason}});
            return Error(header.reason);
    }
    return validate_language_model(path);
}

}  // namespace

Result<void> acquire_backend(const StepTexts& /*texts*/) {
    // One backend for the whole process, shared by every caller: initialising it once per caller would make
    // each caller fail while another holds it.
    static std::once_flag once;
    // Concurrent first callers wait here until the backend is up; later calls return at once.
    std::call_once(once, [] {
        // Set before the backend starts, so that its start-up lines already reach the log.
        llama_log_set(route_log, nullptr);
        llama_backend_init();
        logging::info(k_target, "llama.cpp backend initialised", {{"system", llama_print_system_info()}});
    });
    return {};
}

Result<Model> Model::load(const std::filesystem::path& path, std::int32_t gpu_layers, const StepTexts& texts) {
    ORL_TRY(acquire_backend(texts));
    const std::string& native = path.native();
    // For messages only: invalid bytes are replaced in it, so the file is opened by the native
    // path.
    const std::string shown = lossy_utf8(native);
    auto fail = [&](std::string_view detail) { return Error(fmt::format(fmt::runtime(texts.load), shown, detail)); };
    if (!is_valid_utf8(native)) return fail(fmt::format("failed to convert path {} to str", shown));
    // The library receives a C string, which would end at the NUL and name a different file.
    if (const std::size_t nul = native.find('\0'); nul != std::string::npos) {
        return fail(fmt::format("null byte in string {}", nul_text(nul)));
    }
    // Must precede the load below, since some files would end the whole process there instead of
    // returning null.
    if (Result<void> checked = check_before_loading(path, shown); !checked) return fail(checked.error().message());
    llama_model_params params = llama_model_default_params();
    params.n_gpu_layers = gpu_layers;
    params.progress_callback = keep_loading;
    llama_model* raw = llama_model_load_from_file(native.c_str(), params);
    if (raw == nullptr) {
        logging::warn(k_target, "llama.cpp could not load the model", {{"path", shown}});
        return fail(k_null_model);
    }
    // Copies of the pointer share the loaded model, and the last one to go frees it through
    // llama_model_free.
    return Model(path, std::shared_ptr<llama_model>(raw, llama_model_free));
}

// Starts the backend directly rather than through acquire_backend, so route_log is not installed
// by this path. False means that the library refused the file.
bool trial_load(const std::filesystem::path& path) {
    llama_backend_init();
    llama_model_params params = llama_model_default_params();
    // No layer goes to the GPU here, whatever the real load asks for.
    params.n_gpu_layers = 0;
    params.progress_callback = keep_loading;
    const llama_model_ptr model{llama_model_load_from_file(path.c_str(), params)};
    if (!model) return false;
    // A context and one token build and run the model's graph. Their own failures are left to the real run, which
    // reports them in its own words.
    llama_context_params cparams = llama_context_default_params();
    cparams.n_ctx = k_trial_context_tokens;
    cparams.n_batch = k_trial_context_tokens;
    const llama_context_ptr context{llama_init_from_model(model.get(), cparams)};
    if (context) {
        // The id only has to be in the vocabulary; the output is not looked at.
        llama_token token = 0;
        (void)llama_decode(context.get(), llama_batch_get_one(&token, 1));
    }
    return true;
}

Result<std::string> generate(const Model& model, std::string_view prompt, const GenerationSettings& settings,
                             const StepTexts& texts, const PieceSink& on_piece) {
    const llama_vocab* vocab = llama_model_get_vocab(model.get());

    llama_context_params cparams = llama_context_default_params();
    cparams.n_ctx = settings.context_tokens;
    // The batch limit equals the context size because the prompt goes in as one batch, and
    // llama_decode asserts when a batch exceeds its limit.
    cparams.n_batch = settings.context_tokens;
    const llama_context_ptr context{llama_init_from_model(model.get(), cparams)};
    if (!context) return Error(step_error(texts.context, "null reference from llama.cpp"));

    Result<std::vector<llama_token>> tokenized = tokenize(vocab, prompt);
    if (!tokenized) return Error(step_error(texts.tokenize, tokenized.error().message()));
    const std::vector<llama_token>& tokens = *tokenized;
    // Possible when the prompt is empty and the model adds no special tokens. An empty batch would
    // be an error for llama_decode, so the settings decide the outcome here.
    if (tokens.empty()) {
        if (settings.empty_prompt == EmptyPrompt::empty_result) return std::string();
        return Error(std::string(k_zero_tokens));
    }
    // Longer than the context: llama.cpp would only fail on it half-way through, so it is not handed over.
    if (tokens.size() > settings.context_tokens) {
        return Error(step_error(texts.prompt_decode, fmt::format("the prompt has {} tokens, more than the context's {}",
                                                                 tokens.size(), settings.context_tokens)));
    }

    const auto prompt_count = static_cast<std::int32_t>(tokens.size());
    // Sized for the prompt and reused for the single tokens afterwards; the count is at least 1 by
    // now.
    Batch batch(std::max(prompt_count, static_cast<std::int32_t>(settings.min_batch)));
    for (std::int32_t i = 0; i < prompt_count; ++i) {
        // Only the last prompt token asks for logits, as the first new token is chosen from them.
        // Five tokens take positions 0 to 4, with output at 4.
        if (Result<void> added = batch.add(tokens[static_cast<std::size_t>(i)], i, i + 1 == prompt_count); !added) {
            return Error(step_error(texts.batch, added.error().message()));
        }
    }
    if (const std::int32_t rc = llama_decode(context.get(), batch.get()); rc != 0) {
        return Error(step_error(texts.prompt_decode, decode_error_text(rc)));
    }

    // The most probable token, alone: a temperature or top-p stage in front could not change that choice and would
    // only cost a pass over the whole vocabulary for each token.
    const llama_sampler_ptr sampler{llama_sampler_init_greedy()};
    std::string text;
    // With a limit of 0 the prompt is still decoded and the result is an empty text.
    for (std::uint32_t step = 0; step < settings.max_new_tokens; ++step) {
        // Sampling also accepts the token into the sampler.
        const llama_token token = llama_sampler_sample(sampler.get(), context.get(), batch.size() - 1);
        // The end token reaches neither the text nor the sink.
        if (llama_vocab_is_eog(vocab, token)) break;
        Result<std::string> piece = token_piece(vocab, token);
        if (!piece) return Error(step_error(texts.token_text, piece.error().message()));
        text += *piece;
        // The sink gets each piece straight away, so it may already hold text when a later step
        // fails and generate returns an error.
        if (on_piece) on_piece(*piece);

        batch.clear();
        // Positions continue after the prompt: with five prompt tokens at 0 to 4, the token of
        // step 0 goes to 5.
        if (Result<void> added = batch.add(token, prompt_count + static_cast<std::int32_t>(step), true); !added) {
            return Error(step_error(texts.batch, added.error().message()));
        }
        if (const std::int32_t rc = llama_decode(context.get(), batch.get()); rc != 0) {
            return Error(step_error(texts.decode, decode_error_text(rc)));
        }
    }
    return text;
}

}  // namespace orlavinth::engines::llama
