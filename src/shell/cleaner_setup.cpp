// The start-up sequence's clean-up step over the application's folders. Kept apart from cleaner.cpp so that
// the clean-up logic links without the folder resolver.
#include "app_env/paths.hpp"
#include "downloads/model_catalog.hpp"
#include "llm/catalogue.hpp"
#include "shell/cleaner.hpp"
#include "shell/logging_setup.hpp"

namespace orlavinth::shell {

void clean_old_files(bool only_instance) {
    CleanerFolders folders{
        .current_log = log_file_path(),
        .logs_folder = app_env::logs_folder(),
        .temp_root = app_env::temp_root(),
        .today_temp_folder = app_env::day_temp_folder(),
        .only_instance = only_instance,
    };
    // The folders that downloads write to, as the downloads find them.
    if (Result<fs::path> models = app_env::models_folder_path()) {
        folders.models_folder = *models;
        if (Result<fs::path> whisper = downloads::whisper_models_dir()) folders.model_subfolders.push_back(*whisper);
        if (Result<fs::path> llm = llm::llm_models_dir()) folders.model_subfolders.push_back(*llm);
        for (const std::string_view kind : downloads::asr_model_kinds())
            folders.model_subfolders.push_back(*models / kind);
    }
    clean_old_files(folders);
}

}  // namespace orlavinth::shell
