/*
 * Deletes stale files by listing a folder, matching names and removing each match that is not
 * today's. Logs and temporary folders go through glob_in_folder, which returns a sorted list
 * before anything is deleted; download leftovers have their own scan, which also checks the kind
 * of each entry. The steps share nothing but the folders they are given, so an error in one is
 * logged and the next still runs. Matching looks at the file name alone, so a pattern never
 * reaches into subfolders.
 */
#include "shell/cleaner.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/core.h>
#include <glib.h>

#include "base/logging.hpp"

namespace orlavinth::shell {

namespace {

constexpr std::string_view k_cleaner_target = "orlavinth::cleaner";

// Takes the code as an argument, so callers read errno before anything else can change it. On
// Linux, code 13 gives "Permission denied (os error 13)".
std::string os_error_text(int code) {
    return fmt::format("{} (os error {})", std::strerror(code), code);
}

// One trailing "/" and then one trailing "\" removed, as the pattern is formed from it.
std::string trimmed_base(std::string text) {
    // The order matters: "/tmp\/" loses both characters, while "/tmp/\" loses only the backslash
    // and stays "/tmp/". The root "/" becomes an empty string, which glob_in_folder reads as the
    // root again.
    if (!text.empty() && text.back() == '/') text.pop_back();
    if (!text.empty() && text.back() == '\\') text.pop_back();
    return text;
}

// Removes a folder with all its content, or a link to one (never following it). Anything else is not a folder.
std::error_code remove_dir_all(const fs::path& path) {
    std::error_code ec;
    // symlink_status describes the link itself. With status, a link to a folder would look like a
    // folder and miss the unlink branch below.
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
    // Without today's log path there would be no telling which file to keep, so the step ends
    // before it deletes anything.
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
        // This compares the paths as written, not the files they lead to. The current log is
        // recognised only when its path is spelled like the matches: the logs folder, "/" and the
        // name.
        if (match == current_log) {
            logging::debug(k_cleaner_target, fmt::format("Skip clean of current log path {}", match.string()));
            continue;
        }
        logging::debug(k_cleaner_target, fmt::format("clean old log {}", match.string()));
        // Like remove_file: a folder of that name is not deleted, and the failure ends the step.
        if (::unlink(match.c_str()) != 0) return logging::log_error(Error(os_error_text(errno)));
    }
}

// How a match that is not a folder is treated. With any it goes on to remove_dir_all, which
// refuses a plain file, and that is logged as an error; with folders it is skipped with a debug
// line.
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
        // A failed check also returns false, so an entry whose kind cannot be determined is
        // skipped, not deleted.
        if (only == Only::folders && !fs::is_directory(match, ec)) {
            logging::debug(k_cleaner_target, fmt::format("Skipping non-directory path {}", match.string()));
            continue;
        }
        logging::debug(k_cleaner_target, fmt::format("Clean old folder {}", match.string()));
        // Unlike in clean_logs, a failure here does not end the loop: one folder that cannot be
        // deleted does not keep the later ones.
        if (const std::error_code failure = remove_dir_all(match))
            logging::log_error(
                Error(fmt::format("failed to delete {}: {}", match.string(), os_error_text(failure.value()))));
    }
}

// ---- leftovers of interrupted downloads: nothing ever resumes them ----

bool is_download_archive(std::string_view name) {
    return file_name_matches("orlavinth_asr_*.tar.bz2", name) ||
           file_name_matches("orlavinth_download_*.tar.bz2", name);
}

bool is_partial_model_file(std::string_view name) {
    constexpr std::array<std::string_view, 3> suffixes = {".bin.part", ".onnx.part", ".gguf.part"};
    // The strict size comparison demands something before the suffix: "a.bin.part" matches, a bare
    // ".bin.part" does not.
    return std::ranges::any_of(
        suffixes, [&](std::string_view suffix) { return name.size() > suffix.size() && name.ends_with(suffix); });
}

// ".<target>.staging-" and ten letters or digits, as a staged folder is named.
bool is_staging_folder(std::string_view name) {
    constexpr std::string_view mark = ".staging-";
    constexpr std::size_t random = 10;
    // The shortest valid name has 21 characters: the dot, one character of target, the 9 of the
    // mark and the 10 at the end, as in ".m.staging-Ab12Cd34Ef". This check must come first,
    // because the subtractions below would wrap around on a shorter name.
    if (name.size() < 2 + mark.size() + random || name.front() != '.') return false;
    const std::string_view tail = name.substr(name.size() - random);
    const bool alphanumeric = std::all_of(tail.begin(), tail.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
    return alphanumeric && name.substr(name.size() - random - mark.size(), mark.size()) == mark;
}

// Pairs a name test with the one kind of entry it may delete. Both must hold for the same pair, so
// a folder called "x.bin.part" is kept.
struct Leftover {
    bool (*named)(std::string_view name);
    fs::file_type type;  // what we leave by such a name; a link or anything else is not ours
};

void remove_leftovers_in(const fs::path& folder, std::initializer_list<Leftover> kinds) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        // A folder that does not exist has no leftovers, so only other errors are logged.
        if (ec != std::errc::no_such_file_or_directory)
            logging::log_error(Error(fmt::format("failed to read {}: {}", folder.string(), os_error_text(ec.value()))));
        return;
    }
    // Paths are collected first, so that nothing is deleted while the iterator is still walking
    // the folder.
    std::vector<fs::path> found;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (std::any_of(kinds.begin(), kinds.end(), [&](const Leftover& k) { return k.named(name); }))
            found.push_back(it->path());
    }
    // A read that breaks off midway is logged, but the entries found up to then are still cleaned.
    if (ec) logging::log_error(Error(fmt::format("failed to read {}: {}", folder.string(), os_error_text(ec.value()))));
    std::sort(found.begin(), found.end());
    for (const fs::path& path : found) {
        const std::string name = path.filename().string();
        // The kind is read just before deletion and without following links, so a link has a type
        // of its own and matches neither a regular file nor a directory.
        const fs::file_type type = fs::symlink_status(path, ec).type();
        const bool ours = !ec && std::any_of(kinds.begin(), kinds.end(),
                                             [&](const Leftover& k) { return k.named(name) && k.type == type; });
        if (!ours) {
            logging::debug(k_cleaner_target, fmt::format("Skipping {}: not a leftover of ours", path.string()));
            continue;
        }
        logging::debug(k_cleaner_target, fmt::format("Clean leftover {}", path.string()));
        if (type == fs::file_type::directory)
            fs::remove_all(path, ec);
        else
            fs::remove(path, ec);
        if (ec)
            logging::log_error(Error(fmt::format("failed to delete {}: {}", path.string(), os_error_text(ec.value()))));
    }
}

// Only while no other instance runs: another one's download may be writing these very files.
void clean_leftovers(const CleanerFolders& folders) {
    if (!folders.only_instance) return;
    logging::debug(k_cleaner_target, "clean leftovers of interrupted downloads");
    remove_leftovers_in(folders.temp_root, {{is_download_archive, fs::file_type::regular}});
    // The temporary folder is already done here; an unknown models folder skips only the model
    // part.
    if (folders.models_folder.empty()) return;
    const std::initializer_list<Leftover> in_models = {{is_partial_model_file, fs::file_type::regular},
                                                       {is_staging_folder, fs::file_type::directory}};
    remove_leftovers_in(folders.models_folder, in_models);
    for (const fs::path& folder : folders.model_subfolders) {
        std::error_code ec;
        // A missing subfolder has another type too, so it is passed over without an error.
        if (fs::symlink_status(folder, ec).type() == fs::file_type::directory) remove_leftovers_in(folder, in_models);
    }
}

}  // namespace

// Greedy matching with one point of return: on a mismatch, the last '*' takes one more character
// and matching resumes after it. For "a*b" and "abb", the 'b' first matches the middle letter; one
// letter is left over, so the '*' takes that middle 'b' and the pattern's 'b' matches the last.
// Earlier stars need no retry, since the latest one can absorb whatever they could.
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
    // The name is used up here, so the match holds only if nothing but stars was left: "log*"
    // matches "log", "log*.txt" does not.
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
    // A failed increment turns the iterator into the end iterator, which leaves the loop; without
    // this check a partial list would pass as complete.
    if (ec) return read_error(ec);
    std::sort(names.begin(), names.end());

    std::vector<fs::path> matches;
    matches.reserve(names.size());
    for (const std::string& name : names) {
        // Joined as text so that an empty base gives "/name"; joining an empty path with the name
        // would give a relative path.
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
    clean_leftovers(folders);
}

}  // namespace orlavinth::shell
