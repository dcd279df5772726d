// Empty files and folders standing in for model files whose content does not matter to a test.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string_view>

namespace orlavinth::test {

// Empty files (and folders, for names ending in "/") under `folder`, with any folders on the way.
inline void touch(const std::filesystem::path& folder, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        const std::filesystem::path path = folder / name;
        if (name.ends_with('/')) {
            std::filesystem::create_directories(path);
        } else {
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary);
        }
    }
}

}  // namespace orlavinth::test
