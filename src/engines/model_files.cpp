/*
 * Checks model folders before a recogniser is built, by looking for files on disk and collecting
 * their paths with their roles in an OfflineModel. The list and CTC helpers both go through
 * add_required_file, so a missing file is worded in one place. Only existence is tested, never
 * content.
 */
#include "engines/model_files.hpp"

#include <fmt/core.h>

#include <optional>
#include <system_error>

#include "base/utf8_text.hpp"

namespace orlavinth::engines {

namespace fs = std::filesystem;

bool path_exists(const fs::path& path) {
    std::error_code ec;
    // The error_code overload returns false instead of throwing, for instance when a parent folder
    // may not be searched.
    return fs::exists(path, ec);
}

Result<fs::path> find_onnx_model_file(const fs::path& folder, std::string_view prefix) {
    std::optional<fs::path> int8;
    std::optional<fs::path> other;
    std::error_code ec;
    // A listing error ends the loop without failing the search: matches found before it still
    // count.
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().native();
        if (!is_valid_utf8(name) || !name.starts_with(prefix) || !name.ends_with(".onnx")) continue;
        std::optional<fs::path>& slot = name.find("int8") != std::string::npos ? int8 : other;
        // The first match keeps its slot. With prefix "encoder", "encoder.onnx" listed before
        // "encoder.int8.onnx" fills `other`, yet the int8 file is returned.
        if (!slot) slot = it->path();
        if (int8) break;
    }
    if (int8) return *int8;
    if (other) return *other;
    return Error(fmt::format("No '{}*.onnx' model file found in {}", prefix, folder.string()));
}

fs::path int8_or_plain_model(const fs::path& folder) {
    fs::path int8 = folder / "model.int8.onnx";
    if (path_exists(int8)) return int8;
    return folder / "model.onnx";
}

Result<void> add_required_file(OfflineModel& model, ModelRole role, const fs::path& path, std::string_view missing) {
    if (!path_exists(path)) {
        // The pattern is known only at run time, so a malformed one makes fmt throw here rather
        // than fail to compile.
        return Error(fmt::format(fmt::runtime(missing), path.filename().string(), path.string()));
    }
    model.files.push_back({role, path});
    return {};
}

Result<void> add_required_files(OfflineModel& model, const fs::path& folder, std::span<const NamedFile> files,
                                std::string_view missing) {
    for (const NamedFile& f : files) {
        // Files appended before the missing one stay in `model`, so after a failure it is partly
        // filled.
        if (Result<void> added = add_required_file(model, f.role, folder / f.name, missing); !added) return added;
    }
    return {};
}

Result<void> add_ctc_model_files(OfflineModel& model, const fs::path& folder, std::string_view missing) {
    if (Result<void> added = add_required_file(model, ModelRole::model, int8_or_plain_model(folder), missing); !added) {
        return added;
    }
    return add_required_file(model, ModelRole::tokens, folder / "tokens.txt", missing);
}

}  // namespace orlavinth::engines
