/*
 * Walks the keystrokes once, filling the open batch with distinct keysyms and closing it at the
 * first one that no longer fits.
 */
#include "platform/linux/key_batches.hpp"

#include <algorithm>

#include "platform/keyboard.hpp"

namespace orlavinth::platform::x11 {

Result<std::vector<KeyBatch>> plan_key_batches(std::span<const KeyNeed> keys, std::size_t spare_codes) {
    std::vector<KeyBatch> batches;
    KeyBatch current{0, {}};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!keys[i].needs_spare) continue;
        const auto& binds = current.binds;
        if (std::find(binds.begin(), binds.end(), keys[i].keysym) != binds.end()) continue;
        // Must precede the size check: with zero spares an empty batch would count as full.
        if (spare_codes == 0) return simulation_failed("the keyboard map has no spare key code for a character");
        if (binds.size() == spare_codes) {
            // Two spares and needs A, B, A, C: C closes the batch with end 3.
            current.end = i;
            batches.push_back(std::move(current));
            current = KeyBatch{0, {}};
        }
        current.binds.push_back(keys[i].keysym);
    }
    current.end = keys.size();
    if (!keys.empty()) batches.push_back(std::move(current));
    return batches;
}

}  // namespace orlavinth::platform::x11
