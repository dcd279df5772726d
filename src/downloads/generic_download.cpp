#include "downloads/generic_download.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/core.h>

#include "app_env/paths.hpp"
#include "base/logging.hpp"
#include "base/random_name.hpp"
#include "base/staged_folder.hpp"
#include "base/utf8_text.hpp"
#include "downloads/file_download.hpp"
#include "downloads/progress_thinning.hpp"
#include "downloads/tar_bz2.hpp"

namespace orlavinth::downloads {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_download_target = "orlavinth::cmd::download";
constexpr std::string_view k_archive_target = "orlavinth::cmd::archive";

ChunkProgress thinned(ProgressThinner& thinner, std::string_view log_target, const DownloadProgress& on_progress) {
    return [&thinner, log_target, &on_progress](std::uint64_t received, std::uint64_t total) {
        if (!thinner.take(received, total)) return;
        logging::trace(log_target, fmt::format("percentage: {}",
                                               static_cast<double>(received) / static_cast<double>(total) * 100.0));
        if (on_progress) on_progress(received, total);
    };
}

// Our own words for a failed transfer; request failures keep the HTTP client's text. `file` is the path named.
Error transfer_failure(StreamOutcome& outcome, const fs::path& file, std::string_view create_message) {
    Error cause = outcome.error ? std::move(*outcome.error) : Error("transfer stopped");
    switch (outcome.state) {
        case StreamState::create_failed:
            return std::move(cause).context(fmt::format("{} {}", create_message, file.string()));
        case StreamState::read_failed:
        case StreamState::incomplete:
            return std::move(cause).context("Error while downloading file");
        case StreamState::write_failed:
            return std::move(cause).context(fmt::format("Error while writing to file {}", file.string()));
        case StreamState::request_failed:
        case StreamState::wrong_format:
        case StreamState::complete:
        case StreamState::aborted:
            break;
    }
    return cause;
}

bool is_plain_folder_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

Result<FileDownloadEnd> download_file(const std::string& url, const std::string& path, const AbortFlag& abort,
                                      const DownloadProgress& on_progress) {
    logging::debug(k_download_target, fmt::format("Download file invoked! with path {}", path));
    const fs::path target = path;
    const fs::path part = path + ".part";
    ProgressThinner thinner(k_generic_thinning);
    StreamRequest request;
    request.url = url;
    request.file = part;
    request.abort = abort;
    request.on_progress = thinned(thinner, k_download_target, on_progress);
    StreamOutcome outcome = stream_to_file(request);

    if (outcome.state == StreamState::complete) {
        std::error_code ec;
        fs::rename(part, target, ec);
        if (!ec) return FileDownloadEnd::completed;
        remove_quietly(part);
        return Error(ec.message()).context(fmt::format("Error while writing to file {}", path));
    }
    if (outcome.file_created) remove_quietly(part);
    if (outcome.state == StreamState::aborted) return FileDownloadEnd::aborted;
    return transfer_failure(outcome, target, "Failed to create file");
}

Result<std::string> download_and_extract(const std::string& url, const std::string& dest_folder,
                                         const std::string& extract_name, const AbortFlag& abort,
                                         const ArchiveCallbacks& callbacks) {
    logging::debug(k_archive_target, fmt::format("download_and_extract_archive: url={}, dest={}, name={}", url,
                                                 dest_folder, extract_name));
    if (!is_plain_folder_name(extract_name)) {
        return Error(fmt::format("Invalid folder name {:?}: it must be one plain name", extract_name));
    }
    const fs::path archive = app_env::temp_root() / fmt::format("orlavinth_download_{}.tar.bz2", random_u64());
    ProgressThinner thinner(k_generic_thinning);
    StreamRequest request;
    request.url = url;
    request.file = archive;
    request.creation = FileCreation::exclusive;
    request.signature = k_bzip2_signature;
    request.abort = abort;
    request.on_progress = thinned(thinner, k_archive_target, callbacks.on_progress);
    StreamOutcome outcome = stream_to_file(request);
    if (outcome.file_created && outcome.state != StreamState::complete) remove_quietly(archive);
    if (outcome.state == StreamState::aborted) return Error("aborted");
    if (outcome.state != StreamState::complete) return transfer_failure(outcome, archive, "Failed to create temp file");
    if (callbacks.on_body_complete) {
        if (Result<void> done = callbacks.on_body_complete(); !done) {
            remove_quietly(archive);
            return std::move(done).error();
        }
    }

    const fs::path destination = fs::path(dest_folder) / extract_name;
    Result<void> unpacked = [&]() -> Result<void> {
        const std::string create_message = fmt::format("Failed to create directory {}", destination.string());
        Result<StagedFolder> staged = StagedFolder::create(destination);
        if (!staged) return std::move(staged).error().context(create_message);
        if (Result<void> r = unpack_tar_bz2(archive, staged->path(), UnpackWording::prefixed); !r) return r;
        if (Result<void> r = staged->commit(); !r) {
            return std::move(r).error().context(
                fmt::format("Failed to move the unpacked files into {}", destination.string()));
        }
        return {};
    }();
    remove_quietly(archive);
    if (!unpacked) return std::move(unpacked).error();
    logging::debug(k_archive_target, fmt::format("Extracted archive to {}", destination.string()));
    return lossy_utf8(destination.string());
}

}  // namespace orlavinth::downloads
