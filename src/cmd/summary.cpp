/*
 * Serves the catalogue of local language models, their download and deletion, and the start of a
 * summary. The handlers keep no state: they pass the work to the llm module and convert between
 * its types and the caller's JSON. The download does more, sending events while it runs and a
 * closing event before it returns its outcome. The two emit functions at the end forward to the
 * llm module.
 */
#include "cmd/summary.hpp"

#include <utility>

#include "base/logging.hpp"
#include "downloads/download_events.hpp"
#include "llm/catalogue.hpp"
#include "llm/model_files.hpp"
#include "llm/summaries.hpp"
#include "platform/event_send.hpp"

namespace orlavinth::cmd::summary {
namespace {

constexpr std::string_view k_target = "orlavinth::cmd::summary";

// The keys are what the caller reads and some differ from the C++ names: size_label goes out as
// sizeLabel, is_translation as isTranslation.
Json info_json(const llm::SummaryModelInfo& info) {
    Json row = Json::object();
    row["id"] = info.id;
    row["name"] = info.name;
    row["sizeLabel"] = info.size_label;
    row["note"] = info.note;
    row["rec"] = info.rec;
    row["downloaded"] = info.downloaded;
    row["isTranslation"] = info.is_translation;
    return row;
}

Result<Json> list_summary_models(const Call&) {
    const std::vector<llm::SummaryModelInfo> rows = ORL_TRY(llm::list_summary_models());
    Json out = Json::array();
    for (const llm::SummaryModelInfo& row : rows) out.push_back(info_json(row));
    return out;
}

// Every outcome also reaches the model lists as `llm:done` or `llm:error`.
Result<void> download_summary_model(const Call& call, const std::string& id) {
    const platform::AppHandle& app = call.app;
    // The callback can borrow app and id because the download is over once the call returns its
    // outcome. A progress event that cannot be sent is dropped and the download goes on.
    Result<void> outcome =
        llm::download_summary_model(id, [&app, &id](std::uint64_t received, std::uint64_t total, double progress) {
            (void)platform::emit_json_event(
                app, "llm:progress", downloads::to_json(downloads::ModelProgress{id, received, total, progress}));
        });
    if (!outcome) {
        // The log gets the whole error chain, while the event below carries only message().
        logging::warn(k_target, "language model download failed", {{"id", id}, {"error", outcome.error().chain()}});
        Json payload = Json::object();
        payload["id"] = id;
        payload["message"] = outcome.error().message();
        (void)platform::emit_json_event(app, "llm:error", payload);
        return outcome;
    }
    Json payload = Json::object();
    payload["id"] = id;
    (void)platform::emit_json_event(app, "llm:done", payload);
    return {};
}

Result<void> delete_summary_model(const Call&, const std::string& id) {
    return llm::delete_summary_model(id);
}

Result<std::string> summarize(const Call& call, SummarizeReq req) {
    // The request is filled by position, so these moves must keep the field order of
    // llm::SummaryRequest. An absent job_id is passed on as absent.
    return llm::start_summary(call.app, llm::SummaryRequest{std::move(req.text), std::move(req.prompt),
                                                            std::move(req.model_id), std::move(req.job_id)});
}

}  // namespace

std::vector<CommandEntry> commands() {
    return {
        command("list_summary_models", Kind::async).run(list_summary_models),
        command("download_summary_model", Kind::async).args(required<std::string>("id")).run(download_summary_model),
        command("delete_summary_model", Kind::async).args(required<std::string>("id")).run(delete_summary_model),
        command("summarize", Kind::async).args(required<SummarizeReq>("req")).run(summarize),
    };
}

Result<void> emit_summary_token(const platform::AppHandle& app, std::string job_id, std::string text) {
    return llm::emit_summary_token(app, std::move(job_id), std::move(text));
}

Result<void> emit_summary_done(const platform::AppHandle& app, std::string job_id, std::string text) {
    return llm::emit_summary_done(app, std::move(job_id), std::move(text));
}

}  // namespace orlavinth::cmd::summary
