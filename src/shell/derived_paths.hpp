// New file paths derived from a given one or from the clock, for the front end to write to. Nothing is created
// but the folders named below. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app_env/paths.hpp"
#include "base/error.hpp"

namespace orlavinth::shell {

namespace fs = std::filesystem;

// "<folder of src>/<stem of src><suffix>" when nothing is there (a dangling link counts as something), else the
// first free "<stem> (n)<suffix>" for n = 1, 2, ... Fails with "filename" when src names no file.
Result<fs::path> free_path_beside(const fs::path& src, std::string_view suffix);

struct SavePath {
    std::string name;
    fs::path path;
};

// src with its last extension replaced by target_ext (removed when it is empty); a src without a file name is
// kept, with the name "Untitled". Refuses a target_ext holding a path separator.
Result<SavePath> save_path_for(const fs::path& src, std::string_view target_ext);

enum class TempPlace { day_folder, documents };

// "<folder>/<time stamp>.<ext>", the folder being day_temp_folder(now) or, for documents, `custom_folder` when
// given, else Documents/Orlavinth (day_temp_folder(now)/Orlavinth without a Documents folder); a documents
// folder is created, and a failure to create it is ignored.
fs::path new_temp_file_path(std::string_view ext, TempPlace place, const std::optional<fs::path>& custom_folder,
                            app_env::SystemClock::time_point now);

}  // namespace orlavinth::shell
