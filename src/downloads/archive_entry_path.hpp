// Where an entry of a model archive lands: its path without the archive's top-level folder, or a refusal when
// it would reach outside the folder it is unpacked into. Pure; any thread.
#pragma once

#include <filesystem>
#include <string_view>

namespace orlavinth::downloads {

enum class EntryPlacement {
    inside,     // `relative` is the path below the destination
    top_level,  // the top-level folder itself, or an entry beside it: skipped
    unsafe,     // absolute, a drive prefix, or a ".." anywhere: refused
};

struct PlacedEntry {
    EntryPlacement placement = EntryPlacement::unsafe;
    std::filesystem::path relative;
};

// "/" and "\" both separate; repeated and trailing separators count once; "." counts only first.
PlacedEntry place_archive_entry(std::string_view entry_path);

enum class ArchiveLinkKind {
    symbolic,  // the target is relative to the link's own folder
    hard,      // the target is another entry's path in the archive
};

// Whether a link at `placed` (an `inside` entry) with this target would point outside the destination.
bool link_escapes(const PlacedEntry& placed, std::string_view target, ArchiveLinkKind kind);

}  // namespace orlavinth::downloads
