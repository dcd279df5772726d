/*
 * Installs, checks and deletes speech models by id, and opens their folder. Both install commands
 * follow one path: the installer runs with an emitter that turns its progress into events, and its
 * outcome then goes through report, which logs a failure, sends the closing event and passes the
 * outcome on as the reply.
 */
#include "cmd/catalog.hpp"

#include <string>
#include <system_error>

#include "app_env/paths.hpp"
#include "base/logging.hpp"
#include "base/os_error.hpp"
#include "downloads/download_events.hpp"
#include "downloads/model_catalog.hpp"
#include "downloads/model_install.hpp"
#include "platform/opener.hpp"

namespace orlavinth::cmd::catalog {
namespace {

constexpr std::string_view k_target = "orlavinth::cmd::catalog";

// The callback keeps references to app and id, not copies, so it must not be used after the
// command that owns them has returned.
downloads::InstallProgress progress_emitter(const platform::AppHandle& app, const std::string& id) {
    return [&app, &id](std::uint64_t received, std::uint64_t total, double progress) {
        (void)downloads::emit_model_progress(app, downloads::ModelProgress{id, received, total, progress});
    };
}

// Every outcome reaches the front end twice: as the reply and as `model:done` / `model:error` for its lists.
Result<void> report(const platform::AppHandle& app, const std::string& id, Result<void> outcome) {
    if (!outcome) {
        // The log gets the whole error chain, while the event carries just the top message.
        logging::warn(k_target, "model download failed", {{"id", id}, {"error", outcome.error().chain()}});
        (void)downloads::emit_model_error(app, id, outcome.error().message());
        // A failure to send the event is ignored, so the reply still carries the error of the
        // installation.
        return outcome;
    }
    (void)downloads::emit_model_done(app, id);
    return {};
}

Result<void> download_model(const Call& call, const std::string& id) {
    // The installation is an argument of report, so it has ended before the closing event is sent.
    return report(call.app, id, downloads::install_whisper_model(id, progress_emitter(call.app, id)));
}

Result<void> download_asr_model(const Call& call, const std::string& id) {
    Result<downloads::ArchiveInstall> installed = downloads::install_archive_model(id, progress_emitter(call.app, id));
    // Details of the installed archive are dropped; only success or the error is reported, which
    // gives both install commands the same reply.
    return report(call.app, id, installed ? Result<void>() : Result<void>(std::move(installed).error()));
}

Result<bool> is_asr_archive_model(const Call&, const std::string& id) {
    return downloads::find_asr_model(id).has_value();
}

Result<void> delete_model(const Call&, const std::string& id) {
    return downloads::delete_model(id);
}

Result<void> open_models_folder(const Call& call) {
    std::filesystem::path folder = ORL_TRY(app_env::models_folder_path());
    std::error_code ec;
    // Created first so that there is a folder to show even before any model is installed. An
    // existing folder sets no error.
    std::filesystem::create_directories(folder, ec);
    if (ec) return Error(os_error_text(ec));
    // Not being able to show it is no failure of the command.
    platform::opener(call.app)->reveal(folder);
    return {};
}

}  // namespace

std::vector<CommandEntry> commands() {
    // One argument description serves the four commands that take an id.
    const auto id = required<std::string>("id");
    return {
        command("download_model", Kind::async).args(id).run(download_model),
        command("download_asr_model", Kind::async).args(id).run(download_asr_model),
        command("is_asr_archive_model", Kind::sync).args(id).run(is_asr_archive_model),
        command("delete_model", Kind::async).args(id).run(delete_model),
        command("open_models_folder", Kind::async).run(open_models_folder),
    };
}

}  // namespace orlavinth::cmd::catalog
