/*
 * Runs one archive download as a command while mirroring its progress in the task bar and in
 * events to the front end. An abort event raises a flag that the download is given, and the
 * task-bar value is cleared at the end of the body or on failure.
 */
#include "cmd/archive.hpp"

#include <optional>
#include <string>

#include "app_env/taskbar_progress.hpp"
#include "base/logging.hpp"
#include "downloads/download_events.hpp"
#include "downloads/generic_download.hpp"
#include "platform/abort_on_event.hpp"

namespace orlavinth::cmd::archive {
namespace {

Result<std::string> download_and_extract_archive(const Call& call, const std::string& url,
                                                 const std::string& dest_folder, const std::string& extract_name) {
    // Has to stand before the download starts and stay in scope until it returns, because the
    // download works with its flag.
    const platform::AbortOnEvent abort(call.app, "abort_download", app_env::on_abort_download);
    const platform::AppHandle& app = call.app;
    downloads::ArchiveCallbacks callbacks;
    callbacks.on_progress = [&app](std::uint64_t received, std::uint64_t total) {
        // The task bar takes a percentage: 50 of 200 bytes gives 25.0. A failure to show progress
        // is logged and does not stop the download.
        logging::log_error(
            app_env::set_main_window_progress(app, static_cast<double>(received) / static_cast<double>(total) * 100.0));
        logging::log_error(downloads::emit_download_progress(app, received, total));
    };
    // Unlike the progress callback, this one passes its result back to the downloader.
    callbacks.on_body_complete = [&app] { return app_env::set_main_window_progress(app, std::nullopt); };
    Result<std::string> destination =
        downloads::download_and_extract(url, dest_folder, extract_name, abort.flag(), callbacks);
    // A download that broke off would otherwise leave the task-bar showing its last value.
    if (!destination) (void)app_env::set_main_window_progress(app, std::nullopt);
    return destination;
}

}  // namespace

std::vector<CommandEntry> commands() {
    return {
        command("download_and_extract_archive", Kind::async)
            .args(required<std::string>("url"), required<std::string>("destFolder"),
                  required<std::string>("extractName"))
            .run(download_and_extract_archive),
    };
}

}  // namespace orlavinth::cmd::archive
