#include "cmd/files.hpp"

#include <string>
#include <vector>

namespace orlavinth::cmd::files {

std::vector<CommandEntry> commands() {
    using Text = std::string;
    return {
        // Folders and derived paths.
        command("get_save_path", Kind::sync)
            .args(required<Text>("srcPath"), required<Text>("targetExt"))
            .run(not_available),
        command("get_temp_path", Kind::sync)
            .args(required<Text>("ext"), optional<bool>("inDocuments"), optional<Text>("customPath"))
            .run(not_available),
        command("get_path_dst", Kind::sync).args(required<Text>("src"), required<Text>("suffix")).run(not_available),
        command("get_models_folder", Kind::sync).run(not_available),
        command("get_logs_folder", Kind::sync).run(not_available),
        command("get_ffmpeg_path", Kind::sync).run(not_available),
        command("get_default_recording_path", Kind::sync).run(not_available),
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
