/*
 * Answers the front end's requests about folders, derived paths and the log, and moves, lists,
 * reveals and deletes files for it. Each handler turns its arguments into paths or enums, lets a
 * helper library do the work and converts the outcome back to text or JSON, while a failure
 * travels out unchanged as the Result's error. The table built at the end ties handlers to command
 * names and argument keys. No handler keeps state between calls; what connects some of them is a
 * shared folder, such as the day's temp folder.
 */
#include "cmd/files.hpp"

#include <optional>
#include <string>
#include <vector>

#include "app_env/paths.hpp"
#include "audio/ffmpeg.hpp"
#include "audio/temp_chunk.hpp"
#include "base/file_glob.hpp"
#include "base/file_move.hpp"
#include "base/logging.hpp"
#include "base/utf8_text.hpp"
#include "base/whole_file.hpp"
#include "platform/opener.hpp"
#include "shell/crash_marker.hpp"
#include "shell/derived_paths.hpp"
#include "shell/logging_setup.hpp"

namespace orlavinth::cmd::files {
namespace {

// Takes the whole Result, so a handler can pass a lookup straight in: an error leaves as it came,
// and the path is read only after the check.
Result<std::string> path_text(Result<std::filesystem::path> path) {
    if (!path) return std::move(path).error();
    return path->string();
}

Result<std::string> get_models_folder(const Call&) {
    return path_text(app_env::models_folder_path());
}

Result<std::string> get_logs_folder(const Call&) {
    return path_text(app_env::logs_folder());
}

// Only composes the path and creates nothing: a Documents folder of /home/u/Documents gives
// /home/u/Documents/Orlavinth.
Result<std::string> get_default_recording_path(const Call&) {
    const std::optional<std::filesystem::path> documents = app_env::documents_folder();
    if (!documents) return Error("the Documents folder is unknown");
    return (*documents / "Orlavinth").string();
}

Result<std::string> get_ffmpeg_path(const Call&) {
    return orlavinth::audio::ffmpeg_path_text();
}

Result<std::string> get_path_dst(const Call&, const std::string& src, const std::string& suffix) {
    return path_text(shell::free_path_beside(src, suffix));
}

// Replies with an object of two strings, `name` and `path`; the front end reads them by these
// keys, so renaming one here changes the reply's contract.
Result<Json> get_save_path(const Call&, const std::string& src_path, const std::string& target_ext) {
    shell::SavePath save = ORL_TRY(shell::save_path_for(src_path, target_ext));
    return Json{{"name", save.name}, {"path", save.path.string()}};
}

Result<std::string> get_temp_path(const Call&, const std::string& ext, std::optional<bool> in_documents,
                                  const std::optional<std::string>& custom_path) {
    // An absent flag counts as false, so only an explicit true selects the Documents folder.
    const shell::TempPlace place =
        in_documents.value_or(false) ? shell::TempPlace::documents : shell::TempPlace::day_folder;
    // Stays empty when no custom path was sent. An empty string that was sent still becomes a
    // present, empty path, so the callee can tell the two cases apart.
    std::optional<std::filesystem::path> custom;
    if (custom_path) custom = *custom_path;
    return shell::new_temp_file_path(ext, place, custom, app_env::SystemClock::now()).string();
}

// Loads the complete log into memory. Bytes that are not valid UTF-8 are converted lossily,
// because the reply is text for the front end and one bad byte should not cost it the whole log. A
// failed read ends the command with that error; there is no fallback to the folder as in
// show_log_path.
Result<std::string> get_logs(const Call&) {
    std::filesystem::path log_file = ORL_TRY(shell::log_file_path());
    std::string text = ORL_TRY(file_ops::read_whole_file(log_file));
    return lossy_utf8(text);
}

// Hands over the temp root together with the front end's path. Nothing about the removal's outcome
// reaches the reply, which is a plain success.
Result<void> cleanup_temp_chunk(const Call&, const std::string& path) {
    orlavinth::audio::remove_temp_chunk(path, app_env::temp_root());
    return {};
}

Result<void> open_path(const Call& call, const std::string& path) {
    platform::opener(call.app)->reveal(path);
    return {};
}

Result<std::vector<std::string>> glob_files(const Call&, const std::string& folder,
                                            const std::vector<std::string>& patterns, bool recursive) {
    return file_ops::list_files(folder, patterns,
                                recursive ? file_ops::Recursion::all_levels : file_ops::Recursion::top_only);
}

// Before anything is logged today there is no file yet: its folder is shown instead.
Result<void> show_log_path(const Call& call) {
    // The existence test below uses the error_code form, which does not throw: a failed test
    // yields false and so leads to the folder, just like a missing file.
    std::filesystem::path log_file = ORL_TRY(shell::log_file_path());
    std::error_code ec;
    platform::opener(call.app)->reveal(std::filesystem::exists(log_file, ec) ? log_file : log_file.parent_path());
    return {};
}

// This is the same folder in which is_crashed_recently and rename_crash_file look for the crash
// marker.
Result<void> show_temp_path(const Call& call) {
    platform::opener(call.app)->reveal(app_env::day_temp_folder());
    return {};
}

Result<void> move_file(const Call&, const std::string& src, const std::string& dst) {
    return file_ops::move_file(src, dst);
}

}  // namespace

std::vector<CommandEntry> commands() {
    using Text = std::string;
    // The keys in args() stand in the order of the handler's parameters after the Call, so the two
    // lists must change together. Swapping `src` and `dst` of move_file, both strings, would still
    // compile. Sync commands hold the main thread while they run, which is why the listing, the
    // move and the file manager calls are async.
    return {
        // Folders and derived paths.
        command("get_save_path", Kind::sync)
            .args(required<Text>("srcPath"), required<Text>("targetExt"))
            .run(get_save_path),
        command("get_temp_path", Kind::sync)
            .args(required<Text>("ext"), optional<bool>("inDocuments"), optional<Text>("customPath"))
            .run(get_temp_path),
        command("get_path_dst", Kind::sync).args(required<Text>("src"), required<Text>("suffix")).run(get_path_dst),
        command("get_models_folder", Kind::sync).run(get_models_folder),
        command("get_logs_folder", Kind::sync).run(get_logs_folder),
        command("get_ffmpeg_path", Kind::sync).run(get_ffmpeg_path),
        command("get_default_recording_path", Kind::sync).run(get_default_recording_path),
        // Files, the file manager, the log and the crash marker.
        command("get_logs", Kind::sync).run(get_logs),
        command("is_crashed_recently", Kind::sync).run([](const Call&) -> Result<bool> {
            // Must name the same folder as rename_crash_file below, or the rename would miss the
            // marker that this check reports.
            return shell::crashed_recently(app_env::day_temp_folder());
        }),
        command("rename_crash_file", Kind::sync).run([](const Call&) {
            return shell::rename_crash_file(app_env::day_temp_folder());
        }),
        command("cleanup_temp_chunk", Kind::sync).args(required<Text>("path")).run(cleanup_temp_chunk),
        command("open_path", Kind::async).args(required<Text>("path")).run(open_path),
        command("glob_files", Kind::async)
            .args(required<Text>("folder"), required<std::vector<Text>>("patterns"), required<bool>("recursive"))
            .run(glob_files),
        command("show_log_path", Kind::async).run(show_log_path),
        command("show_temp_path", Kind::async).run(show_temp_path),
        command("move_file", Kind::async).args(required<Text>("src"), required<Text>("dst")).run(move_file),
    };
}

}  // namespace orlavinth::cmd::files
