#include "cmd/summary.hpp"

#include <utility>

#include "platform/event_send.hpp"

namespace orlavinth::cmd::summary {

std::vector<CommandEntry> commands() {
    return {
        command("list_summary_models", Kind::async).run(not_available),
        command("download_summary_model", Kind::async).args(required<std::string>("id")).run(not_available),
        command("delete_summary_model", Kind::async).args(required<std::string>("id")).run(not_available),
        command("summarize", Kind::async).args(required<SummarizeReq>("req")).run(not_available),
    };
}

Result<void> emit_summary_token(const platform::AppHandle& app, std::string job_id, std::string text) {
    Json payload = Json::object();
    payload["jobId"] = std::move(job_id);
    payload["text"] = std::move(text);
    return platform::emit_json_event(app, "summary:token", payload);
}

Result<void> emit_summary_done(const platform::AppHandle& app, std::string job_id, std::string text) {
    Json payload = Json::object();
    payload["jobId"] = std::move(job_id);
    payload["text"] = std::move(text);
    return platform::emit_json_event(app, "summary:done", payload);
}

}  // namespace orlavinth::cmd::summary
