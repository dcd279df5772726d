/*
 * Decides from path text alone where an archive entry may land and whether a link would lead
 * outside. Paths are split into components first; place_archive_entry then drops the first one,
 * and link_escapes builds on that placement. The file system is not consulted.
 */
#include "downloads/archive_entry_path.hpp"

#include <string>
#include <vector>

namespace orlavinth::downloads {
namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool is_drive(std::string_view component) {
    // Also matches a drive-relative name such as "C:model", not just "C:" alone.
    return component.size() >= 2 && component[1] == ':' &&
           ((component[0] >= 'A' && component[0] <= 'Z') || (component[0] >= 'a' && component[0] <= 'z'));
}

bool is_rooted(std::string_view path) {
    return !path.empty() && is_separator(path.front());
}

// The views point into path, which must outlive them.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end])) ++end;
        const std::string_view part = path.substr(start, end - start);
        // With "./pkg/a.bin" the leading "." is kept as the top-level component, so the entry
        // lands at "pkg/a.bin"; in "pkg/./a.bin" it is dropped.
        if (!part.empty() && (part != "." || out.empty())) out.push_back(part);
        start = end + 1;
    }
    return out;
}

}  // namespace

PlacedEntry place_archive_entry(std::string_view entry_path) {
    if (is_rooted(entry_path)) return {EntryPlacement::unsafe, {}};
    const std::vector<std::string_view> parts = components(entry_path);
    for (const std::string_view part : parts) {
        if (part == ".." || is_drive(part)) return {EntryPlacement::unsafe, {}};
    }
    if (parts.size() <= 1) return {EntryPlacement::top_level, {}};
    std::filesystem::path relative;
    for (std::size_t i = 1; i < parts.size(); ++i) relative /= std::string(parts[i]);
    return {EntryPlacement::inside, std::move(relative)};
}

bool link_escapes(const PlacedEntry& placed, std::string_view target, ArchiveLinkKind kind) {
    if (placed.placement != EntryPlacement::inside) return true;
    if (kind == ArchiveLinkKind::hard) return place_archive_entry(target).placement == EntryPlacement::unsafe;
    if (is_rooted(target)) return true;
    // Depth below the destination while walking the target from the link's own folder.
    long depth = 0;
    for (auto it = placed.relative.begin(); it != placed.relative.end(); ++it) ++depth;
    // The link's own name is not a folder. For "lib/x.so" the depth starts at 1, so "../y" is
    // accepted and "../../y" reaches -1.
    --depth;
    for (const std::string_view part : components(target)) {
        if (is_drive(part)) return true;
        if (part == ".") continue;
        depth += part == ".." ? -1 : 1;
        if (depth < 0) return true;
    }
    return false;
}

}  // namespace orlavinth::downloads
