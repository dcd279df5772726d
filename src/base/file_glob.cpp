#include "base/file_glob.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include "base/utf8_text.hpp"

namespace orlavinth::file_ops {
namespace {

namespace fs = std::filesystem;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The names in `dir` sorted by their bytes; empty when it cannot be read.
std::vector<std::string> sorted_names(const fs::path& dir) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, DirCloser> handle(::opendir(dir.c_str()));
    if (!handle) return names;
    while (const dirent* entry = ::readdir(handle.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool ends_with_any(std::string_view name, const std::vector<std::string>& endings) {
    return std::any_of(endings.begin(), endings.end(), [&](const std::string& e) { return name.ends_with(e); });
}

// A folder is known by where it lives on disk, whatever path led to it.
using FolderId = std::pair<dev_t, ino_t>;

struct Level {
    fs::path dir;
    std::vector<std::string> names;
    std::size_t next = 0;
};

}  // namespace

std::vector<std::string> list_files(std::string_view folder, const std::vector<std::string>& endings,
                                    Recursion recursion) {
    std::vector<std::string> found;
    if (endings.empty()) return found;
    const fs::path root = folder.empty() ? fs::path("/") : fs::path(std::string(folder));
    struct stat root_stat {};
    if (::stat(root.c_str(), &root_stat) != 0 || !S_ISDIR(root_stat.st_mode)) return found;

    std::set<FolderId> visited{{root_stat.st_dev, root_stat.st_ino}};
    // An explicit stack: deep trees must not exhaust the thread's stack.
    std::vector<Level> stack;
    stack.push_back({root, sorted_names(root)});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.names.size()) {
            stack.pop_back();
            continue;
        }
        const std::string& name = level.names[level.next++];
        fs::path child = level.dir / name;
        struct stat st {};
        if (::stat(child.c_str(), &st) != 0) continue;  // a dangling link or an entry gone meanwhile
        if (S_ISREG(st.st_mode)) {
            if (ends_with_any(name, endings)) found.push_back(lossy_utf8(child.native()));
        } else if (S_ISDIR(st.st_mode) && recursion == Recursion::all_levels) {
            if (!visited.insert({st.st_dev, st.st_ino}).second) continue;
            std::vector<std::string> names = sorted_names(child);
            stack.push_back({std::move(child), std::move(names)});
        }
    }
    return found;
}

}  // namespace orlavinth::file_ops
