#include "cmd/files.hpp"

#include <optional>
#include <string>
#include <vector>

#include "derived_paths.hpp"
#include "paths.hpp"

namespace orlavinth::cmd::files {
namespace {

Result<std::string> path_text(Result<paths::fs::path> path) {
    if (!path) return std::move(path).error();
    return path->string();
}

Result<std::string> get_models_folder(const Call&) {
    return path_text(paths::models_folder_path());
}

Result<std::string> get_logs_folder(const Call&) {
    return path_text(paths::logs_folder());
}

Result<std::string> get_default_recording_path(const Call&) {
    const std::optional<paths::fs::path> documents = paths::documents_folder();
    if (!documents) return Error("the Documents folder is unknown");
    return (*documents / "Orlavinth").string();
}

Result<std::string> get_ffmpeg_path(const Call&) {
    return paths::ffmpeg_path_text();
}

Result<std::string> get_path_dst(const Call&, const std::string& src, const std::string& suffix) {
    return path_text(paths::free_path_beside(src, suffix));
}

Result<Json> get_save_path(const Call&, const std::string& src_path, const std::string& target_ext) {
    Result<paths::SavePath> save = paths::save_path_for(src_path, target_ext);
    if (!save) return std::move(save).error();
    return Json{{"name", save->name}, {"path", save->path.string()}};
}

Result<std::string> get_temp_path(const Call&, const std::string& ext, std::optional<bool> in_documents,
                                  const std::optional<std::string>& custom_path) {
    const paths::TempPlace place =
        in_documents.value_or(false) ? paths::TempPlace::documents : paths::TempPlace::day_folder;
    std::optional<paths::fs::path> custom;
    if (custom_path) custom = *custom_path;
    return paths::new_temp_file_path(ext, place, custom, paths::Clock::now()).string();
}

}  // namespace

std::vector<CommandEntry> commands() {
    using Text = std::string;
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
        command("get_logs", Kind::sync).run(not_available),
        command("is_crashed_recently", Kind::sync).run(not_available),
        command("rename_crash_file", Kind::sync).run(not_available),
        command("cleanup_temp_chunk", Kind::sync).args(required<Text>("path")).run(not_available),
        command("open_path", Kind::async).args(required<Text>("path")).run(not_available),
        command("glob_files", Kind::async)
            .args(required<Text>("folder"), required<std::vector<Text>>("patterns"), required<bool>("recursive"))
            .run(not_available),
        command("show_log_path", Kind::async).run(not_available),
        command("show_temp_path", Kind::async).run(not_available),
        command("move_file", Kind::async).args(required<Text>("src"), required<Text>("dst")).run(not_available),
    };
}

}  // namespace orlavinth::cmd::files
