#include "downloads/model_install.hpp"

#include <system_error>

#include <fmt/core.h>

#include "app_env/paths.hpp"
#include "base/logging.hpp"
#include "base/os_error.hpp"
#include "base/staged_folder.hpp"
#include "downloads/file_download.hpp"
#include "downloads/model_catalog.hpp"
#include "downloads/progress_thinning.hpp"
#include "downloads/tar_bz2.hpp"

namespace orlavinth::downloads {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_catalog_target = "orlavinth::cmd::catalog";

double fraction(std::uint64_t received, std::uint64_t total) {
    return total == 0 ? 0.0 : static_cast<double>(received) / static_cast<double>(total);
}

// A model folder counts as installed when it can be listed and holds at least one entry.
bool has_any_entry(const fs::path& folder) {
    std::error_code ec;
    const fs::directory_iterator it(folder, ec);
    return !ec && it != fs::directory_iterator();
}

// Streams `url` into `file` with thinned progress, the fraction scaled by `scale`. A transfer that does not
// complete removes its file: nothing resumes a download, so a partial file is only clutter beside the models.
Result<StreamOutcome> stream_model(const std::string& url, const fs::path& file, FormatSignature signature,
                                   ThinningRule rule, double scale, const InstallProgress& on_progress) {
    ProgressThinner thinner(rule);
    StreamRequest request;
    request.url = url;
    request.file = file;
    request.signature = signature;
    request.on_progress = [&](std::uint64_t received, std::uint64_t total) {
        if (thinner.take(received, total)) on_progress(received, total, fraction(received, total) * scale);
    };
    StreamOutcome outcome = stream_to_file(request);
    if (outcome.state == StreamState::complete) return outcome;
    if (outcome.file_created) remove_quietly(file);
    if (outcome.error) return std::move(*outcome.error);
    return Error("the download was stopped");
}

}  // namespace

std::string archive_file_stem(std::string_view id) {
    std::string out;
    for (const char c : id) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80) continue;  // one "_" per character, not per byte
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out += plain ? c : '_';
    }
    return out;
}

Result<void> install_whisper_model(std::string_view id, const InstallProgress& on_progress) {
    const std::optional<WhisperModelEntry> entry = find_whisper_model(id);
    if (!entry) {
        return Error(fmt::format("Unknown model '{}'. One-click download currently supports the Whisper models.", id));
    }
    fs::path folder = ORL_TRY(whisper_models_dir());
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Error(os_error_text(ec));

    const fs::path final_file = folder / entry->file;
    const fs::path part = folder / fmt::format("{}.part", entry->file);
    ORL_TRY(stream_model(entry->url, part, k_whisper_signature, k_model_file_thinning, 1.0, on_progress));
    fs::rename(part, final_file, ec);
    if (ec) {
        remove_quietly(part);
        return Error(os_error_text(ec));
    }
    logging::info(k_catalog_target, fmt::format("installed {}", final_file.string()));
    return {};
}

Result<ArchiveInstall> install_archive_model(std::string_view id, const InstallProgress& on_progress) {
    const std::optional<AsrModelEntry> entry = find_asr_model(id);
    if (!entry) return Error(fmt::format("Unknown ASR model '{}'", id));
    fs::path target = ORL_TRY(asr_model_dir(*entry));
    if (has_any_entry(target)) return ArchiveInstall::already_installed;

    const fs::path archive = app_env::temp_root() / fmt::format("orlavinth_asr_{}.tar.bz2", archive_file_stem(id));
    // The download fills 97 % of the bar; the unpacking the rest.
    StreamOutcome streamed =
        ORL_TRY(stream_model(entry->url, archive, k_bzip2_signature, k_archive_model_thinning, 0.97, on_progress));

    Result<void> unpacked = [&]() -> Result<void> {
        StagedFolder staged = ORL_TRY(StagedFolder::create(target));
        if (Result<void> r = unpack_tar_bz2(archive, staged.path(), UnpackWording::plain); !r) return r;
        return staged.commit();
    }();
    remove_quietly(archive);
    if (!unpacked) return std::move(unpacked).error();

    on_progress(streamed.total, streamed.total, 1.0);
    logging::info(k_catalog_target, fmt::format("installed {}", target.string()));
    return ArchiveInstall::downloaded;
}

Result<void> delete_model(std::string_view id) {
    std::error_code ec;
    if (const std::optional<WhisperModelEntry> whisper = find_whisper_model(id)) {
        fs::path folder = ORL_TRY(whisper_models_dir());
        const fs::path file = folder / whisper->file;
        if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) return {};
        fs::remove(file, ec);
        if (ec) return Error(os_error_text(ec));
        return {};
    }
    if (const std::optional<AsrModelEntry> asr = find_asr_model(id)) {
        fs::path folder = ORL_TRY(asr_model_dir(*asr));
        if (fs::symlink_status(folder, ec).type() == fs::file_type::not_found) return {};
        fs::remove_all(folder, ec);
        if (ec) return Error(os_error_text(ec));
        return {};
    }
    return Error(fmt::format("Unknown model '{}'", id));
}

}  // namespace orlavinth::downloads
