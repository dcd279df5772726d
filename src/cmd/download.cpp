#include "cmd/download.hpp"

#include <string>

#include "app_env/settings.hpp"
#include "app_env/taskbar_progress.hpp"
#include "base/logging.hpp"
#include "downloads/download_events.hpp"
#include "downloads/generic_download.hpp"
#include "platform/abort_on_event.hpp"

namespace orlavinth::cmd::download {
namespace {

Result<void> download_file(const Call& call, const std::string& url, const std::string& path) {
    const platform::AbortOnEvent abort(call.app, "abort_download", app_env::on_abort_download);
    const platform::AppHandle& app = call.app;
    ORL_TRY(downloads::download_file(url, path, abort.flag(), [&app](std::uint64_t received, std::uint64_t total) {
        logging::log_error(downloads::emit_download_progress(app, received, total));
    }));
    return {};
}

// The front end names the speaker and voice-activity models' addresses itself: it takes their hosts from the same
// settings as the core's own downloads, so a mirror (or a test's fake) serves every download.
Result<Json> get_download_origins(const Call&) {
    Json out = Json::object();
    out["codeHost"] = app_env::read_setting("ORLAVINTH_CODE_HOST_ORIGIN");
    out["modelHub"] = app_env::read_setting("ORLAVINTH_MODEL_HUB_ORIGIN");
    return out;
}

}  // namespace

std::vector<CommandEntry> commands() {
    return {
        command("download_file", Kind::async)
            .args(required<std::string>("url"), required<std::string>("path"))
            .run(download_file),
        command("get_download_origins", Kind::sync).run(get_download_origins),
    };
}

}  // namespace orlavinth::cmd::download
