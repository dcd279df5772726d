// Finding model files inside model folders. Any thread.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "base/error.hpp"
#include "engines/model_layouts.hpp"
#include "engines/offline_model.hpp"

namespace orlavinth::engines {

// Whether something is there (its metadata can be read).
bool path_exists(const std::filesystem::path& path);

// The first "<prefix>*.onnx" entry of `folder` whose name holds "int8", else the first other one, in listing
// order; names are compared as bytes and must be valid UTF-8. A folder that cannot be listed counts as empty.
// Fails with "No '{prefix}*.onnx' model file found in {folder}".
Result<std::filesystem::path> find_onnx_model_file(const std::filesystem::path& folder, std::string_view prefix);

// folder/"model.int8.onnx" when it exists, else folder/"model.onnx" (which may not exist either).
std::filesystem::path int8_or_plain_model(const std::filesystem::path& folder);

// Appends folder/name for each file in order, each required to exist. The first one missing fails with
// `missing` formatted with the file's name as {0} and its full path as {1}.
Result<void> add_required_files(OfflineModel& model, const std::filesystem::path& folder,
                                std::span<const NamedFile> files, std::string_view missing);

// Appends `path` when it exists; else fails with `missing` formatted as above.
Result<void> add_required_file(OfflineModel& model, ModelRole role, const std::filesystem::path& path,
                               std::string_view missing);

// The single-file CTC layout (WeNet, Dolphin): int8_or_plain_model, then "tokens.txt", each required as above.
Result<void> add_ctc_model_files(OfflineModel& model, const std::filesystem::path& folder, std::string_view missing);

}  // namespace orlavinth::engines
