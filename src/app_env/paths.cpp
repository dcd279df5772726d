#include "app_env/paths.hpp"

#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/core.h>

#include "base/logging.hpp"
#include "base/saved_json.hpp"
#include "platform/dirs.hpp"
#include "platform/documents_dir.hpp"
#include "platform/private_temp.hpp"
#include "platform/store.hpp"

namespace orlavinth::app_env {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

std::string local_time_text(SystemClock::time_point now, std::string_view format) {
    return fmt::format(fmt::runtime(format), fmt::localtime(SystemClock::to_time_t(now)));
}

// The store's `models_folder` entry; a store that does not open counts as one without it, and a value of another
// type as none (the log says so).
std::optional<platform::Json> stored_models_folder() {
    Result<fs::path> file = app_config_store_path();
    if (!file) return std::nullopt;
    Result<std::shared_ptr<platform::Store>> store = platform::open_store(*file);
    if (!store) return std::nullopt;
    const std::optional<platform::Json> value = (*store)->get(k_models_folder_key);
    if (!value) return std::nullopt;
    std::optional<std::string> text =
        SavedJson(*file, "orlavinth::paths").read<std::string>(*value, k_models_folder_key);
    if (!text) return std::nullopt;
    return platform::Json(std::move(*text));
}

}  // namespace

Result<fs::path> logs_folder() {
    return config_folder();
}

Result<fs::path> app_config_store_path() {
    fs::path folder = ORL_TRY(config_folder());
    return folder / k_app_config_store;
}

Result<fs::path> models_folder_path() {
    return models_folder_from(stored_models_folder(), platform::user_data_dir());
}

Result<fs::path> models_folder_from(const std::optional<platform::Json>& stored, const fs::path& data_dir) {
    // An empty text would put the models in whatever folder the process runs in: it counts as unset.
    if (stored && stored->is_string() && !stored->get_ref<const std::string&>().empty()) {
        fs::path folder = stored->get<std::string>();
        logging::debug("orlavinth::cmd::app", fmt::format("models folder: {:?}", folder.string()));
        return folder;
    }
    if (data_dir.empty()) return Error("the user data folder is unknown").context("Can't get data directory");
    return data_dir / "Orlavinth" / "models";
}

fs::path find_in_folder_or_subfolders(const fs::path& base, std::string_view name) {
    const std::unique_ptr<DIR, DirCloser> folder(::opendir(base.c_str()));
    return find_in_folder_or_subfolders(base, name, [&]() -> std::optional<Result<std::string>> {
        if (!folder) return std::nullopt;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(folder.get());
            if (entry == nullptr) {
                if (errno == 0) return std::nullopt;
                return Error(fmt::format("failed to read the folder {}: {}", base.string(), std::strerror(errno)));
            }
            const std::string_view entry_name = entry->d_name;
            if (entry_name != "." && entry_name != "..") return std::string(entry_name);
        }
    });
}

fs::path find_in_folder_or_subfolders(const fs::path& base, std::string_view name, const NextFolderEntry& next_entry) {
    fs::path direct = base / name;
    std::error_code ec;
    if (fs::exists(direct, ec)) return direct;

    // A failed read is skipped like an entry that cannot be looked into; a listing that fails again and again
    // (a broken folder fails at the same place each time) ends the search instead of spinning.
    constexpr int k_failed_reads_in_a_row = 16;
    int failed_in_a_row = 0;
    while (std::optional<Result<std::string>> entry = next_entry()) {
        if (!*entry) {
            logging::debug("orlavinth::paths",
                           fmt::format("skipping an unreadable entry: {}", entry->error().message()));
            if (++failed_in_a_row >= k_failed_reads_in_a_row) break;
            continue;
        }
        failed_in_a_row = 0;
        std::error_code entry_ec;
        const fs::path folder = base / **entry;
        if (!fs::is_directory(folder, entry_ec)) continue;
        fs::path candidate = folder / name;
        if (fs::exists(candidate, entry_ec)) return candidate;
    }
    return direct;
}

fs::path temp_root() {
    return platform::private_temp_folder();
}

fs::path day_temp_folder() {
    return day_temp_folder(SystemClock::now());
}

fs::path day_temp_folder(SystemClock::time_point now) {
    fs::path root = temp_root();
    fs::path folder = root / ("orlavinth_temp_" + local_time_text(now, "{:%Y-%m-%d}"));
    // One level only: the root is made private by temp_root and must not be created any other way.
    std::error_code ec;
    fs::create_directory(folder, ec);
    if (ec) return root;
    return folder;
}

std::string timestamp_for_file_name() {
    return timestamp_for_file_name(SystemClock::now());
}

std::string timestamp_for_file_name(SystemClock::time_point now) {
    return local_time_text(now, "{:%Y-%m-%dT%H-%M-%S}");
}

std::optional<fs::path> documents_folder() {
    return platform::documents_dir();
}

}  // namespace orlavinth::app_env
