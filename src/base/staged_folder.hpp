// A folder that is filled beside its final place and moved there only when complete, so that an unpacking that
// fails half-way never leaves a folder that looks installed. Move-only; one thread at a time.
#pragma once

#include <filesystem>
#include <optional>

#include "base/error.hpp"

namespace orlavinth {

class StagedFolder {
public:
    // Creates the target's parent folders and a new hidden folder beside the target. Errors carry the file
    // system's text.
    static Result<StagedFolder> create(const std::filesystem::path& target);

    StagedFolder(StagedFolder&& other) noexcept;
    StagedFolder& operator=(StagedFolder&&) = delete;
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;
    // Removes the staging folder and whatever is in it, unless it was committed.
    ~StagedFolder();

    const std::filesystem::path& path() const { return *m_staging; }

    // Puts the content in place: the staging folder becomes the target when there is none; otherwise its
    // entries replace those of the same names in the target, whose other entries stay. Links in the target are
    // replaced, never followed.
    Result<void> commit();

private:
    StagedFolder(std::filesystem::path target, std::filesystem::path staging);

    std::filesystem::path m_target;
    std::optional<std::filesystem::path> m_staging;  // none once committed or moved from
};

}  // namespace orlavinth
