/*
 * Lets the user choose a media file to open, or a place to save text, through the platform's
 * dialogs. Both handlers wait for the dialog and treat a cancelled one as an ordinary answer, not
 * as an error.
 */
#include "cmd/ui.hpp"

#include <filesystem>
#include <optional>

#include "base/utf8_text.hpp"
#include "base/whole_file.hpp"
#include "platform/dialogs.hpp"

namespace orlavinth::cmd::ui {
namespace {

platform::OpenDialogOptions audio_file_options() {
    return {{{"Audio / Video", {"mp3",  "wav", "m4a",  "mp4", "mov", "flac", "ogg", "aac", "webm", "mkv", "avi",
                                "opus", "wma", "aiff", "aif", "3gp", "amr",  "wmv", "flv", "mpeg", "mpg"}}}};
}

Result<Json> pick_audio_file(const Call& call) {
    const std::optional<std::filesystem::path> chosen = platform::pick_file_and_wait(call.app, audio_file_options());
    // Cancelling gives JSON null, which the caller can tell from a path string.
    if (!chosen) return Json();
    return Json(lossy_utf8(chosen->native()));
}

Result<bool> save_text_file(const Call& call, const SaveTextReq& req) {
    const std::optional<std::filesystem::path> chosen = platform::save_file_and_wait(call.app, {req.default_name});
    if (!chosen) return false;
    // False means cancelled and true means written; a failed write is returned as an error.
    if (auto written = file_ops::replace_whole_file(*chosen, req.content); !written) return std::move(written).error();
    return true;
}

}  // namespace

std::vector<CommandEntry> commands() {
    return {
        command("pick_audio_file", Kind::async).run(pick_audio_file),
        command("save_text_file", Kind::async).args(required<SaveTextReq>("req")).run(save_text_file),
    };
}

}  // namespace orlavinth::cmd::ui
