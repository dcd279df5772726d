/*
 * Fetches a catalogue model into a ".part" file beside its final place and renames it only after
 * the stream reports completion, so an unfinished download never stands under the model's own
 * name. Both calls look the id up first, so an unknown id fails before the disk is touched, and
 * both find the file in the same models folder. Failures come back as errors.
 */
#include "llm/model_files.hpp"

#include <system_error>

#include <fmt/core.h>

#include "base/logging.hpp"
#include "base/os_error.hpp"
#include "downloads/file_download.hpp"
#include "downloads/progress_thinning.hpp"
#include "llm/catalogue.hpp"
#include "llm/log_targets.hpp"

namespace orlavinth::llm {
namespace {

namespace fs = std::filesystem;

// Drops the deletion's own error, so the caller still reports the failure that led to the
// clean-up.
void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace

Result<void> download_summary_model(std::string_view id, const DownloadProgress& on_progress) {
    const std::optional<LanguageModelEntry> entry = find_summary_model(id);
    if (!entry) return Error(unknown_model_text(id));
    const fs::path folder = ORL_TRY(llm_models_dir());
    std::error_code ec;
    // Sets no error when the folder is already there.
    fs::create_directories(folder, ec);
    if (ec) return Error(os_error_text(ec));

    const fs::path final_file = folder / entry->file;
    const fs::path part = folder / fmt::format("{}.part", entry->file);
    downloads::ProgressThinner thinner(downloads::k_model_file_thinning);
    downloads::StreamRequest request;
    request.url = download_url(*entry);
    request.file = part;
    request.signature = downloads::k_gguf_signature;
    request.on_progress = [&](std::uint64_t received, std::uint64_t total) {
        if (!thinner.take(received, total) || !on_progress) return;
        // A total of 0 would divide by zero, so the fraction stays 0.0; 512 KiB of 2 MiB gives
        // 0.25.
        on_progress(received, total, total == 0 ? 0.0 : static_cast<double>(received) / static_cast<double>(total));
    };
    downloads::StreamOutcome outcome = downloads::stream_to_file(request);
    if (outcome.state != downloads::StreamState::complete) {
        // Nothing resumes a download: a partial file would only be clutter beside the models.
        if (outcome.file_created) remove_quietly(part);
        if (outcome.error) return std::move(*outcome.error);
        return Error("the download was stopped");
    }
    // Both names lie in one folder, so this only changes the name and copies no data.
    fs::rename(part, final_file, ec);
    if (ec) {
        remove_quietly(part);
        return Error(os_error_text(ec));
    }
    logging::info(k_llm_target, "language model installed", {{"id", std::string(id)}});
    return {};
}

Result<void> delete_summary_model(std::string_view id) {
    const std::optional<LanguageModelEntry> entry = find_summary_model(id);
    if (!entry) return Error(unknown_model_text(id));
    const fs::path file = ORL_TRY(llm_models_dir()) / entry->file;
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // A path whose status cannot be read ends here too, as if there were nothing to delete.
    if (ec || status.type() == fs::file_type::not_found) return {};
    fs::remove(file, ec);
    if (ec) return Error(os_error_text(ec));
    return {};
}

}  // namespace orlavinth::llm
