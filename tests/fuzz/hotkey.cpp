// Hot-key text: the settings' combination made into an accelerator, and the accelerator parser itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_input.hpp"
#include "platform/global_shortcuts.hpp"
#include "shell/hotkeys.hpp"

using namespace orlavinth;

namespace {

void parse_and_round_trip(std::string_view text) {
    const auto shortcut = platform::parse_shortcut(text);
    if (!shortcut) return;
    // What a combination writes back reads as the same combination.
    const auto again = platform::parse_shortcut(shortcut->text());
    fuzz::check(again && *again == *shortcut, "a shortcut's own text parses back to it");
    fuzz::check(again->id() == shortcut->id(), "equal shortcuts have equal ids");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    parse_and_round_trip(text);
    parse_and_round_trip(shell::normalize_hotkey(text));
    return 0;
}
