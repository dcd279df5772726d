/*
 * Turns accelerator text into a key combination and back, and builds the facility's text-based
 * calls on its virtual ones. parse_shortcut splits the text at the plus signs, tries each piece
 * first as a modifier and then as a key, and stops at the first error. Keys are found by
 * arithmetic on the contiguous ranges of the Key enum, or else in one table that also supplies the
 * names for the way back. The text-based calls work on the parsed combination, so the spelling of
 * the text plays no part after parsing.
 */
#include "platform/global_shortcuts.hpp"

#include <array>
#include <charconv>
#include <optional>
#include <vector>

#include <fmt/core.h>

#include "base/ascii_text.hpp"
#include "base/text_trim.hpp"

namespace orlavinth::platform {
namespace {

struct KeyName {
    Key key;
    std::string_view name;  // the code name, also the canonical text
    // Unused slots are empty views; the search in parse_key skips them.
    std::array<std::string_view, 2> aliases;
};

// Serves both directions: parse_key compares names and aliases without regard to case, and
// key_name prints the name. A key outside the contiguous ranges needs a row here, or it cannot be
// parsed and prints as "Key#" with its number.
constexpr KeyName k_named_keys[] = {
    {Key::space, "Space", {}},
    {Key::enter, "Enter", {"Return"}},
    {Key::tab, "Tab", {}},
    {Key::escape, "Escape", {"Esc"}},
    {Key::backspace, "Backspace", {}},
    {Key::del, "Delete", {"Del"}},
    {Key::insert, "Insert", {}},
    {Key::home, "Home", {}},
    {Key::end, "End", {}},
    {Key::page_up, "PageUp", {}},
    {Key::page_down, "PageDown", {}},
    {Key::arrow_up, "ArrowUp", {"Up"}},
    {Key::arrow_down, "ArrowDown", {"Down"}},
    {Key::arrow_left, "ArrowLeft", {"Left"}},
    {Key::arrow_right, "ArrowRight", {"Right"}},
    {Key::minus, "Minus", {"-"}},
    {Key::equal, "Equal", {"="}},
    {Key::bracket_left, "BracketLeft", {"["}},
    {Key::bracket_right, "BracketRight", {"]"}},
    {Key::backslash, "Backslash", {"\\"}},
    {Key::semicolon, "Semicolon", {";"}},
    {Key::quote, "Quote", {"'"}},
    {Key::backquote, "Backquote", {"`"}},
    {Key::comma, "Comma", {","}},
    {Key::period, "Period", {"."}},
    {Key::slash, "Slash", {"/"}},
    {Key::numpad_add, "NumpadAdd", {"NumAdd"}},
    {Key::numpad_subtract, "NumpadSubtract", {"NumSubtract"}},
    {Key::numpad_multiply, "NumpadMultiply", {"NumMultiply"}},
    {Key::numpad_divide, "NumpadDivide", {"NumDivide"}},
    {Key::numpad_decimal, "NumpadDecimal", {"NumDecimal"}},
    {Key::numpad_enter, "NumpadEnter", {"NumEnter"}},
    {Key::print_screen, "PrintScreen", {}},
    {Key::scroll_lock, "ScrollLock", {}},
    {Key::pause, "Pause", {}},
    {Key::context_menu, "ContextMenu", {}},
    {Key::audio_volume_up, "AudioVolumeUp", {"VolumeUp"}},
    {Key::audio_volume_down, "AudioVolumeDown", {"VolumeDown"}},
    {Key::audio_volume_mute, "AudioVolumeMute", {"VolumeMute"}},
    {Key::media_play_pause, "MediaPlayPause", {}},
    {Key::media_stop, "MediaStop", {}},
    {Key::media_track_next, "MediaTrackNext", {}},
    {Key::media_track_previous, "MediaTrackPrevious", {}},
};

std::uint16_t index_of(Key key) {
    return static_cast<std::uint16_t>(key);
}

// Holds only inside one contiguous range of the enum, and the offset is not checked here, so
// callers bound it first. digit_0 is 26, so offset 7 gives 33, the key for 7.
Key key_at(Key first, unsigned offset) {
    return static_cast<Key>(index_of(first) + offset);
}

bool in_range(Key key, Key first, Key last) {
    return index_of(key) >= index_of(first) && index_of(key) <= index_of(last);
}

// "prefix" followed by the rest, compared without regard to case; the rest is returned.
std::optional<std::string_view> strip_prefix(std::string_view text, std::string_view prefix) {
    if (!istarts_with(text, prefix)) return std::nullopt;
    return text.substr(prefix.size());
}

// The whole text must be digits: "5x", a sign, an empty text and a number too large for unsigned
// all give none. Leading zeros pass, so "05" is 5.
std::optional<unsigned> small_number(std::string_view digits) {
    unsigned value = 0;
    const char* end = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<Key> letter_key(std::string_view text) {
    if (text.size() != 1) return std::nullopt;
    const char c = ascii_lower(text[0]);
    if (c < 'a' || c > 'z') return std::nullopt;
    return key_at(Key::key_a, static_cast<unsigned>(c - 'a'));
}

std::optional<Key> digit_key(Key first, std::string_view text) {
    if (text.size() != 1 || text[0] < '0' || text[0] > '9') return std::nullopt;
    return key_at(first, static_cast<unsigned>(text[0] - '0'));
}

// Single characters come first, then the prefixed forms, then the table. A name that begins with
// "Key" or "Digit" is decided by its prefix alone and never reaches the table, so a table name
// must not begin with either.
std::optional<Key> parse_key(std::string_view name) {
    if (auto k = letter_key(name)) return k;
    if (auto k = digit_key(Key::digit_0, name)) return k;
    if (auto rest = strip_prefix(name, "Key")) return letter_key(*rest);
    if (auto rest = strip_prefix(name, "Digit")) return digit_key(Key::digit_0, *rest);
    // The length test leaves longer names to the table: "Numpad7" ends here, while "NumpadAdd" has
    // the rest "Add" and goes on.
    if (auto rest = strip_prefix(name, "Numpad"); rest && rest->size() == 1) return digit_key(Key::numpad_0, *rest);
    if (auto rest = strip_prefix(name, "Num"); rest && rest->size() == 1) return digit_key(Key::numpad_0, *rest);
    if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
        const auto n = small_number(name.substr(1));
        // F5 gives f1 + 4, which is 36 + 4 = 40. A lone "F" was already taken as a letter, and
        // "F25" falls through to the table, where nothing matches.
        if (n && *n >= 1 && *n <= 24) return key_at(Key::f1, *n - 1);
    }
    for (const KeyName& k : k_named_keys) {
        if (iequals(name, k.name)) return k.key;
        for (std::string_view alias : k.aliases)
            if (!alias.empty() && iequals(name, alias)) return k.key;
    }
    return std::nullopt;
}

std::optional<Modifier> parse_modifier(std::string_view name) {
    static constexpr std::pair<std::string_view, Modifier> k_modifiers[] = {
        {"Alt", Modifier::alt},
        {"Option", Modifier::alt},
        {"Control", Modifier::control},
        {"Ctrl", Modifier::control},
        {"CmdOrCtrl", Modifier::control},
        {"CmdOrControl", Modifier::control},
        {"CommandOrCtrl", Modifier::control},
        {"CommandOrControl", Modifier::control},
        {"Shift", Modifier::shift},
        {"Super", Modifier::super},
        {"Cmd", Modifier::super},
        {"Command", Modifier::super},
    };
    for (const auto& [text, modifier] : k_modifiers)
        if (iequals(name, text)) return modifier;
    return std::nullopt;
}

// Keeps empty pieces so that the caller can refuse them: "Control++" gives "Control", "" and "",
// and an empty text gives one empty piece. The pieces are views into `text` and must not outlive
// it.
std::vector<std::string_view> split_plus(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = text.find('+', start);
        pieces.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        if (plus == std::string_view::npos) return pieces;
        start = plus + 1;
    }
}

// The inverse of parse_key: each name it returns parses back to the same key, except the "Key#"
// fallback for a value that is in no range and not in the table.
std::string key_name(Key key) {
    if (in_range(key, Key::key_a, Key::key_z))
        return std::string("Key") + static_cast<char>('A' + (index_of(key) - index_of(Key::key_a)));
    if (in_range(key, Key::digit_0, Key::digit_9))
        return std::string("Digit") + static_cast<char>('0' + (index_of(key) - index_of(Key::digit_0)));
    if (in_range(key, Key::numpad_0, Key::numpad_9))
        return std::string("Numpad") + static_cast<char>('0' + (index_of(key) - index_of(Key::numpad_0)));
    if (in_range(key, Key::f1, Key::f24)) return fmt::format("F{}", index_of(key) - index_of(Key::f1) + 1);
    for (const KeyName& k : k_named_keys)
        if (k.key == key) return std::string(k.name);
    return fmt::format("Key#{}", index_of(key));
}

}  // namespace

std::uint32_t Shortcut::id() const {
    // The key fills the low 16 bits and the modifiers sit above them, so different combinations
    // cannot share an id. Control+Shift+KeyV has modifier bits 2 | 4 = 6 and key 21, which gives
    // 0x60015.
    return static_cast<std::uint32_t>(modifiers.bits()) << 16 | index_of(key);
}

std::string Shortcut::text() const {
    std::string out;
    // The fixed order makes the text canonical: "shift+ctrl+v" comes back as "Control+Shift+KeyV".
    for (const auto& [modifier, name] : {std::pair{Modifier::control, "Control"}, std::pair{Modifier::alt, "Alt"},
                                         std::pair{Modifier::shift, "Shift"}, std::pair{Modifier::super, "Super"}})
        if (modifiers.has(modifier)) (out += name) += '+';
    return out + key_name(key);
}

Result<Shortcut> parse_shortcut(std::string_view text) {
    Shortcut shortcut;
    std::optional<std::string_view> key_text;
    for (std::string_view raw : split_plus(text)) {
        const std::string_view piece = trim_ascii_space(raw);
        if (piece.empty()) return Error(fmt::format("\"{}\" has an empty part", text));
        if (auto modifier = parse_modifier(piece)) {
            if (key_text) return Error(fmt::format(R"(the modifier "{}" comes after the key "{}")", piece, *key_text));
            // Adding sets a bit, so a repeated modifier changes nothing: "Ctrl+Control+V" is the
            // same as "Ctrl+V".
            shortcut.modifiers.add(*modifier);
            continue;
        }
        if (key_text) return Error(fmt::format(R"(more than one key: "{}" and "{}")", *key_text, piece));
        const std::optional<Key> key = parse_key(piece);
        if (!key) return Error(fmt::format("unknown key \"{}\"", piece));
        // Marks that a key was seen and keeps its spelling for the error messages about a later
        // piece.
        key_text = piece;
        shortcut.key = *key;
    }
    // The test is on key_text because shortcut.key starts as space: without it "Ctrl+Shift" would
    // pass as Control+Shift+Space.
    if (!key_text) return Error("no key after the modifiers");
    return shortcut;
}

Result<void> GlobalShortcuts::register_accelerator(std::string_view accelerator, ShortcutHandler handler) {
    Shortcut shortcut = ORL_TRY(parse_shortcut(accelerator));
    return register_shortcut(shortcut, std::move(handler));
}

// "Ctrl+V" and "control+keyv" parse to equal combinations, so a registration can be undone with
// another spelling than the one that made it.
Result<void> GlobalShortcuts::unregister_accelerator(std::string_view accelerator) {
    Shortcut shortcut = ORL_TRY(parse_shortcut(accelerator));
    return unregister_shortcut(shortcut);
}

bool GlobalShortcuts::is_accelerator_registered(std::string_view accelerator) const {
    Result<Shortcut> shortcut = parse_shortcut(accelerator);
    // ok() comes first because a failed parse leaves no shortcut to read.
    return shortcut.ok() && is_registered(*shortcut);
}

}  // namespace orlavinth::platform
