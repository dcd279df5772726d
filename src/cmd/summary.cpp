#include "cmd/summary.hpp"

namespace orlavinth::cmd::summary {

std::vector<CommandEntry> commands() {
    return {
        command("list_summary_models", Kind::async).run(not_available),
        command("download_summary_model", Kind::async).args(required<std::string>("id")).run(not_available),
        command("delete_summary_model", Kind::async).args(required<std::string>("id")).run(not_available),
        command("summarize", Kind::async).args(required<SummarizeReq>("req")).run(not_available),
    };
}

}  // namespace orlavinth::cmd::summary
