// Summaries: a background job that writes an answer to an instruction about a transcript with a catalogue chat
// model and streams it to every window as `summary:token` pieces, ending with one `summary:done` or
// `summary:error`. Jobs queue behind other language-model work; the id is known at once.
#pragma once

#include <optional>
#include <string>

#include "base/error.hpp"
#include "platform/app_handle.hpp"

namespace orlavinth::llm {

struct SummaryRequest {
    std::string text;    // the transcript
    std::string prompt;  // the instruction
    std::string model_id;
    std::optional<std::string> job_id;  // used exactly as given; absent: "sum-" and a process-wide counter from 1
};

// Resolves the model and queues the job; returns its id. A model that cannot be resolved fails here, with no job
// and no event. Any thread; the handle's members must outlive the job.
Result<std::string> start_summary(const platform::AppHandle& app, SummaryRequest request);

// The events of a summary job, sent to every window; the event channel's error is returned, not logged.
Result<void> emit_summary_token(const platform::AppHandle& app, std::string job_id, std::string text);
Result<void> emit_summary_done(const platform::AppHandle& app, std::string job_id, std::string text);
Result<void> emit_summary_error(const platform::AppHandle& app, std::string job_id, std::string message);

}  // namespace orlavinth::llm
