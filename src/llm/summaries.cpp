/*
 * Runs summaries in the background. start_summary settles the id and the model path on the
 * caller's thread and queues a SummaryJob that owns all it needs. The job loads the model, builds
 * the prompt and sends generated pieces through a ThinkFilter as token events, then closes with
 * the whole cleaned text or an error message. The id ties a job's events together; the only state
 * jobs share here is the counter behind generated ids.
 */
#include "llm/summaries.hpp"

#include <atomic>
#include <filesystem>
#include <utility>

#include <fmt/core.h>

#include "base/json.hpp"
#include "base/logging.hpp"
#include "base/text_trim.hpp"
#include "engines/llama_engine.hpp"
#include "llm/catalogue.hpp"
#include "llm/job_queue.hpp"
#include "llm/log_targets.hpp"
#include "llm/prompts.hpp"
#include "platform/event_send.hpp"

namespace orlavinth::llm {
namespace {

namespace llama = engines::llama;

// The load text uses only the second argument, the reason, and so leaves out the model path that
// comes first.
constexpr llama::StepTexts k_summary_texts{
    .init = "llama init: {}",
    .load = "load LLM: {1}",
    .context = "llm context: {}",
    .tokenize = "tokenize: {}",
    .batch = "batch: {}",
    .prompt_decode = "decode prompt: {}",
    .token_text = "token decode: {}",
    .decode = "decode: {}",
};

constexpr llama::GenerationSettings k_summary_settings{
    .context_tokens = 8192,
    .min_batch = 512,
    .max_new_tokens = 1024,
    .empty_prompt = llama::EmptyPrompt::fails,
};

constexpr std::int32_t k_summary_gpu_layers = 99;

// Atomic, so starts on different threads never draw the same number.
std::atomic<std::uint64_t> g_job_counter{0};

// The key varies by event: tokens and the final answer use "text", errors use "message".
Json text_payload(std::string job_id, std::string_view key, std::string text) {
    Json payload = Json::object();
    payload["jobId"] = std::move(job_id);
    payload[std::string(key)] = std::move(text);
    return payload;
}

// Holds its own copies because start_summary returns before the job runs. The methods are const
// because the queued lambda is not mutable and can only call const members.
struct SummaryJob {
    platform::AppHandle app;
    std::string job_id;
    SummaryRequest request;
    std::filesystem::path model_path;

    Result<std::string> generate() const {
        // Loaded for this job alone and released when generate returns.
        const llama::Model model = ORL_TRY(llama::Model::load(model_path, k_summary_gpu_layers, k_summary_texts));
        const std::string prompt = summary_prompt(chat_family(request.model_id), request.prompt, request.text);
        ThinkFilter filter;
        std::string to_send;
        // A failure to send an event does not stop the job.
        const auto on_piece = [&](std::string_view piece) {
            if (filter.take(piece, to_send)) (void)emit_summary_token(app, job_id, to_send);
        };
        std::string text = ORL_TRY(llama::generate(model, prompt, k_summary_settings, k_summary_texts, on_piece));
        // Made from the complete answer, not from the pieces sent. strip_think leaves a text
        // without a block untrimmed, hence the extra trim, so the final text can differ from the
        // joined tokens in its outer white space.
        return std::string(trim_white_space(strip_think(text)));
    }

    void run() const {
        logging::info(k_llm_target, "summary started", {{"jobId", job_id}, {"model", request.model_id}});
        // Exceptions become an error here, so a job that throws still reports its end with an
        // error event instead of falling silent.
        Result<std::string> done = [&]() -> Result<std::string> {
            try {
                return generate();
            } catch (...) {
                return Error(job_failure_text(std::current_exception()));
            }
        }();
        if (!done) {
            logging::warn(k_llm_target, "summary failed", {{"jobId", job_id}, {"error", done.error().message()}});
            (void)emit_summary_error(app, job_id, done.error().message());
            return;
        }
        // Logs the size, not the summary itself, and reads it before the text is moved into the
        // event.
        logging::info(k_llm_target, "summary finished", {{"jobId", job_id}, {"bytes", done->size()}});
        (void)emit_summary_done(app, job_id, std::move(*done));
    }
};

}  // namespace

Result<std::string> start_summary(const platform::AppHandle& app, SummaryRequest request) {
    // The number is drawn before the model is resolved, so a start that fails still uses one up.
    // An id given by the caller is not checked against other jobs.
    std::string job_id = request.job_id ? *request.job_id : fmt::format("sum-{}", ++g_job_counter);
    std::filesystem::path path = ORL_TRY(resolve_summary_model_path(request.model_id));
    // The path had to be resolved first, since the request is moved away here. The id is copied
    // because it is also returned.
    enqueue_job([job = SummaryJob{app, job_id, std::move(request), std::move(path)}]() { job.run(); });
    return job_id;
}

Result<void> emit_summary_token(const platform::AppHandle& app, std::string job_id, std::string text) {
    return platform::emit_json_event(app, "summary:token", text_payload(std::move(job_id), "text", std::move(text)));
}

Result<void> emit_summary_done(const platform::AppHandle& app, std::string job_id, std::string text) {
    return platform::emit_json_event(app, "summary:done", text_payload(std::move(job_id), "text", std::move(text)));
}

Result<void> emit_summary_error(const platform::AppHandle& app, std::string job_id, std::string message) {
    return platform::emit_json_event(app, "summary:error",
                                     text_payload(std::move(job_id), "message", std::move(message)));
}

}  // namespace orlavinth::llm
