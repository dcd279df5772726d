#include "shell/cleaner.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/core.h>
#include <glib.h>

#include "base/logging.hpp"

namespace orlavinth::shell {

namespace {

constexpr std::string_view k_cleaner_target = "orlavinth::cleaner";

std::string os_error_text(int code) {
    return fmt::format("{} (os error {})", std::strerror(code), code);
}

// One trailing "/" and then one trailing "\" removed, as the pattern is formed from it.
std::string trimmed_base(std::string text) {
    if (!text.empty() && text.back() == '/') text.pop_back();
    if (!text.empty() && text.back() == '\\') text.pop_back();
    return text;
}

// Removes a folder with all its content, or a link to one (never following it). Anything else is not a folder.
std::error_code remove_dir_all(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec) return ec;
    if (fs::is_symlink(status)) {
        if (::unlink(path.c_str()) != 0) return {errno, std::system_category()};
        return {};
    }
    if (!fs::is_directory(status)) return std::make_error_code(std::errc::not_a_directory);
    fs::remove_all(path, ec);
    return ec;
}

void clean_logs(const CleanerFolders& folders) {
    logging::debug(k_cleaner_target, "clean old logs");
    if (!folders.current_log) return logging::log_error(folders.current_log.error());
    if (!folders.logs_folder) return logging::log_error(folders.logs_folder.error());
    const fs::path& current_log = *folders.current_log;

    const std::string folder_text = folders.logs_folder->string();
    if (!g_utf8_validate(folder_text.data(), static_cast<gssize>(folder_text.size()), nullptr))
        return logging::log_error(Error("tostr"));
    const std::string base = trimmed_base(folder_text);
    logging::debug(k_cleaner_target,
                   fmt::format("searching old logs in {}", fmt::format("{}/{}*{}", base, "log", ".txt")));

    Result<std::vector<fs::path>> matches = glob_in_folder(base, "log*.txt");
    if (!matches) return logging::log_error(matches.error());
    for (const fs::path& match : *matches) {
        if (match == current_log) {
            logging::debug(k_cleaner_target, fmt::format("Skip clean of current log path {}", match.string()));
            continue;
        }
        logging::debug(k_cleaner_target, fmt::format("clean old log {}", match.string()));
        // Like remove_file: a folder of that name is not deleted, and the failure ends the step.
        if (::unlink(match.c_str()) != 0) return logging::log_error(Error(os_error_text(errno)));
    }
}

enum class Only { any, folders };

void clean_temp_folders(const CleanerFolders& folders, std::string_view name_pattern, Only only) {
    const std::string base = trimmed_base(folders.temp_root.string());
    logging::debug(k_cleaner_target,
                   fmt::format("searching old files in {}", fmt::format("{}/{}", base, name_pattern)));

    Result<std::vector<fs::path>> matches = glob_in_folder(base, name_pattern);
    if (!matches) return logging::log_error(matches.error());
    for (const fs::path& match : *matches) {
        if (match == folders.today_temp_folder) {
            logging::debug(k_cleaner_target, fmt::format("Skip deletion of {}", match.string()));
            continue;
        }
        std::error_code ec;
        if (only == Only::folders && !fs::is_directory(match, ec)) {
            logging::debug(k_cleaner_target, fmt::format("Skipping non-directory path {}", match.string()));
            continue;
        }
        logging::debug(k_cleaner_target, fmt::format("Clean old folder {}", match.string()));
        if (const std::error_code failure = remove_dir_all(match))
            logging::log_error(
                Error(fmt::format("failed to delete {}: {}", match.string(), os_error_text(failure.value()))));
    }
}

}  // namespace

bool file_name_matches(std::string_view pattern, std::string_view name) {
    size_t p = 0;
    size_t n = 0;
    size_t star = std::string_view::npos;  // the last '*' seen in the pattern
    size_t star_name = 0;                  // where the name stood when that '*' was met
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_name = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++star_name;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

Result<std::vector<fs::path>> glob_in_folder(const std::string& base_text, std::string_view name_pattern) {
    const fs::path folder = base_text.empty() ? fs::path("/") : fs::path(base_text);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::vector<fs::path>{};

    const auto read_error = [&](const std::error_code& error) {
        return Error(fmt::format("attempting to read `{}` resulted in an error: {}", folder.string(),
                                 os_error_text(error.value())));
    };
    std::vector<std::string> names;
    fs::directory_iterator it(folder, ec);
    if (ec) return read_error(ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return read_error(ec);
        std::string name = it->path().filename().string();
        if (file_name_matches(name_pattern, name)) names.push_back(std::move(name));
    }
    if (ec) return read_error(ec);
    std::sort(names.begin(), names.end());

    std::vector<fs::path> matches;
    matches.reserve(names.size());
    for (const std::string& name : names) {
        std::string text = base_text;
        text += '/';
        text += name;
        matches.emplace_back(std::move(text));
    }
    return matches;
}

void clean_old_files(const CleanerFolders& folders) {
    clean_logs(folders);
    clean_temp_folders(folders, "orlavinth_temp*", Only::any);
    clean_temp_folders(folders, "orlavinth*-updater*", Only::folders);
}

}  // namespace orlavinth::shell
