#include "audio/temp_chunk.hpp"

#include <unistd.h>

#include <algorithm>

namespace orlavinth::audio {

namespace fs = std::filesystem;

void remove_temp_chunk(const fs::path& path, const fs::path& temp_root) {
    const fs::path name = path.filename();
    if (!path.has_parent_path() || name.empty() || name == "." || name == "..") return;
    std::error_code ec;
    const fs::path folder = fs::canonical(path.parent_path(), ec);
    if (ec) return;
    const fs::path root = fs::canonical(temp_root, ec);
    if (ec) return;
    // Component by component, so that "/tmp/orlavinth-1000x" is not taken to lie inside "/tmp/orlavinth-1000".
    if (std::mismatch(root.begin(), root.end(), folder.begin(), folder.end()).first != root.end()) return;
    // The resolved folder, not the text given: unlink removes a link itself, never what it points to.
    ::unlink((folder / name).c_str());
}

}  // namespace orlavinth::audio
