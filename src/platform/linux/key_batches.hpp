// How a run of keystrokes is cut into batches when characters missing from the keyboard map must be bound to
// spare key codes first, and there are fewer spare key codes than such characters.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "base/error.hpp"

namespace orlavinth::platform::x11 {

struct KeyNeed {
    unsigned long keysym;
    bool needs_spare;  // no key code of the current map gives it
};

struct KeyBatch {
    std::size_t end;                   // this batch runs from the previous batch's end up to here
    std::vector<unsigned long> binds;  // keysyms to bind to spare key codes first, each once
};

// Batches in order, as few as the spare key codes allow; a batch is cut only before a keystroke whose keysym
// is not yet bound in it, so the press and release of one character stay together. Fails when a keystroke
// needs a spare key code and there is none.
Result<std::vector<KeyBatch>> plan_key_batches(std::span<const KeyNeed> keys, std::size_t spare_codes);

}  // namespace orlavinth::platform::x11
