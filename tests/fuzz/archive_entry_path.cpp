// Archive entry paths and link targets from a downloaded model archive.
// Input: the entry's path, "\n", a link target; the first byte of the target picks a hard link when odd.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "downloads/archive_entry_path.hpp"
#include "fuzz_input.hpp"

using namespace orlavinth;

namespace {

// Where the target of a symbolic link at `placed` lands, walked lexically from the link's folder; false when it
// leaves the destination. The reference the reader's own answer is checked against.
bool symbolic_target_stays_inside(const downloads::PlacedEntry& placed, std::string_view target) {
    std::vector<std::string> folder;
    for (const auto& part : placed.relative) folder.push_back(part.string());
    folder.pop_back();  // the link itself
    if (!target.empty() && (target.front() == '/' || target.front() == '\\')) return false;
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t end = start;
        while (end < target.size() && target[end] != '/' && target[end] != '\\') ++end;
        const std::string_view part = target.substr(start, end - start);
        start = end + 1;
        if (part.size() >= 2 && part[1] == ':') return false;  // may be a drive: refused either way below
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (folder.empty()) return false;
            folder.pop_back();
        } else {
            folder.emplace_back(part);
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::fields(fuzz::as_text(data, size), 2);
    const downloads::PlacedEntry placed = downloads::place_archive_entry(parts[0]);
    if (placed.placement != downloads::EntryPlacement::inside) {
        fuzz::check(placed.relative.empty(), "a refused or skipped entry has no path");
        return 0;
    }
    fuzz::check(!placed.relative.empty() && placed.relative.is_relative(), "an inside entry is relative");
    for (const auto& component : placed.relative) {
        fuzz::check(component != ".." && !component.empty(), "an inside entry never climbs");
    }
    const std::string_view target = parts[1];
    const bool hard = !target.empty() && (static_cast<unsigned char>(target.front()) & 1U) != 0;
    const bool escapes = downloads::link_escapes(
        placed, target, hard ? downloads::ArchiveLinkKind::hard : downloads::ArchiveLinkKind::symbolic);
    bool drive_like = false;
    for (std::size_t i = 0; i + 1 < target.size(); ++i) drive_like = drive_like || target[i + 1] == ':';
    if (!hard && !escapes && !drive_like) {
        fuzz::check(symbolic_target_stays_inside(placed, target), "a link said to stay inside stays inside");
    }
    return 0;
}
