#include "shell/derived_paths.hpp"

#include <system_error>
#include <vector>

#include <fmt/core.h>

namespace orlavinth::shell {
namespace {

struct FileName {
    fs::path folder;  // empty for a bare name
    std::string name;
};

// The last component of p as a file name: "/a/b/" and "/a/b/." name "b"; "/", "..", "." and "" name nothing.
std::optional<FileName> split_file_name(const fs::path& p) {
    std::vector<fs::path> parts;
    for (const fs::path& part : p) {
        if (part.empty()) continue;                   // a trailing separator
        if (part == "." && !parts.empty()) continue;  // "a/./b", "a/."
        parts.push_back(part);
    }
    if (parts.empty()) return std::nullopt;
    const fs::path last = parts.back();
    if (last == "." || last == ".." || last.has_root_directory()) return std::nullopt;
    parts.pop_back();
    FileName out;
    for (const fs::path& part : parts) out.folder /= part;
    out.name = last.string();
    return out;
}

// Something is there (a file, a folder, a link even when dangling); a failed test counts as free.
bool occupied(const fs::path& p) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(p, ec);
    return !ec && status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

}  // namespace

Result<fs::path> free_path_beside(const fs::path& src, std::string_view suffix) {
    const std::optional<FileName> file = split_file_name(src);
    if (!file) return Error("filename");
    const std::string stem = fs::path(file->name).stem().string();
    fs::path candidate = file->folder / fmt::format("{}{}", stem, suffix);
    for (unsigned long long n = 1; occupied(candidate); ++n) {
        candidate = file->folder / fmt::format("{} ({}){}", stem, n, suffix);
    }
    return candidate;
}

Result<SavePath> save_path_for(const fs::path& src, std::string_view target_ext) {
    if (target_ext.find_first_of("/\\") != std::string_view::npos) {
        return Error(fmt::format("The file extension \"{}\" must not contain \"/\" or \"\\\"", target_ext));
    }
    const std::optional<FileName> file = split_file_name(src);
    if (!file) return SavePath{"Untitled", src};
    std::string name = fs::path(file->name).stem().string();
    if (!target_ext.empty()) name += fmt::format(".{}", target_ext);
    fs::path path = file->folder / name;
    return SavePath{std::move(name), std::move(path)};
}

fs::path new_temp_file_path(std::string_view ext, TempPlace place, const std::optional<fs::path>& custom_folder,
                            app_env::SystemClock::time_point now) {
    fs::path folder;
    if (place == TempPlace::day_folder) {
        folder = app_env::day_temp_folder(now);
    } else {
        if (custom_folder && !custom_folder->empty()) {
            folder = *custom_folder;
        } else if (const std::optional<fs::path> documents = app_env::documents_folder()) {
            folder = *documents / "Orlavinth";
        } else {
            folder = app_env::day_temp_folder(now) / "Orlavinth";
        }
        std::error_code ec;
        fs::create_directories(folder, ec);  // a folder that cannot be made fails the caller's write instead
    }
    return folder / fmt::format("{}.{}", app_env::timestamp_for_file_name(now), ext);
}

}  // namespace orlavinth::shell
