// Summaries with the local language models: their catalogue, downloads and deletion, and the summary job.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "cmd/command_family.hpp"
#include "platform/app_handle.hpp"

namespace orlavinth::cmd::summary {

// The `req` of summarize.
struct SummarizeReq {
    std::string text;    // the transcript
    std::string prompt;  // the instruction
    std::string model_id;
    std::optional<std::string> job_id;  // the id the job's events carry; one is made up when absent
};

std::vector<CommandEntry> commands();

// The events of a summary job, sent to every window; the event channel's error is returned, not logged.
Result<void> emit_summary_token(const platform::AppHandle& app, std::string job_id, std::string text);
Result<void> emit_summary_done(const platform::AppHandle& app, std::string job_id, std::string text);

}  // namespace orlavinth::cmd::summary

namespace orlavinth {

template <>
struct RecordTraits<cmd::summary::SummarizeReq> {
    using R = cmd::summary::SummarizeReq;
    static constexpr std::string_view name = "SummarizeReq";
    static constexpr auto fields = std::tuple{field("text", &R::text), field("prompt", &R::prompt),
                                              field("modelId", &R::model_id), field("jobId", &R::job_id)};
};

}  // namespace orlavinth
