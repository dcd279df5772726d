#include "platform/linux/xtest_keyboard.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "platform/linux/key_batches.hpp"
#include "platform/linux/x11_display.hpp"

namespace orlavinth::platform::x11 {
namespace {

using namespace std::chrono_literals;

// Measured under Xvfb: a client must have taken in a map change before keys using it arrive, and must have
// handled those keys before the map changes back, or it reads them with the wrong map.
constexpr auto k_after_binding = 50ms;
constexpr auto k_before_rebinding = 200ms;

// Latin-1 characters have keysyms of their own value; every other character is 0x01000000 + its code point.
KeySym keysym_of(char32_t c) {
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return c;
    return 0x01000000UL | c;
}

KeySym keysym_of(NamedKey key) {
    switch (key) {
        case NamedKey::tab:
            return XK_Tab;
        case NamedKey::enter:
            return XK_Return;
        case NamedKey::backspace:
            return XK_BackSpace;
        case NamedKey::control:
            return XK_Control_L;
        case NamedKey::letter_c:
            return XK_c;
    }
    return NoSymbol;
}

struct KeyboardDescFree {
    void operator()(XkbDescPtr desc) const { XkbFreeKeyboard(desc, 0, True); }
};

// The server's key map as it is now, through XKB: key codes are looked up in it, and spare key codes are
// bound and unbound through it. One XKB map change covers a whole batch of key codes, so clients (window
// managers above all, which re-grab their keys on every map change) hear of a batch once, not once per key.
class KeyMap {
public:
    static Result<KeyMap> read(Display* display) {
        KeyMap map(display, XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd));
        if (!map.m_desc) return simulation_failed("the keyboard map cannot be read");
        return map;
    }

    // The first key code whose first level in the first group gives `sym`, or 0.
    KeyCode find_first_level(KeySym sym) const {
        for (int code = min(); code <= max(); ++code)
            if (groups(code) > 0 && sym_at(code, 0, 0) == sym) return static_cast<KeyCode>(code);
        return 0;
    }

    // The first key code that gives `sym` in any group and level, or 0.
    KeyCode find_anywhere(KeySym sym) const {
        for (int code = min(); code <= max(); ++code)
            for (int group = 0; group < groups(code); ++group)
                for (int level = 0; level < width(code, group); ++level)
                    if (sym_at(code, group, level) == sym) return static_cast<KeyCode>(code);
        return 0;
    }

    // Key codes that give nothing at all.
    std::vector<KeyCode> spare_codes() const {
        std::vector<KeyCode> spare;
        for (int code = min(); code <= max(); ++code) {
            bool empty = true;
            for (int group = 0; group < groups(code); ++group)
                for (int level = 0; level < width(code, group); ++level)
                    empty = empty && sym_at(code, group, level) == NoSymbol;
            if (empty) spare.push_back(static_cast<KeyCode>(code));
        }
        return spare;
    }

    // Gives each key code its keysym on a single level, whatever the modifiers and group, or (NoSymbol) nothing.
    Result<void> assign(const std::vector<std::pair<KeyCode, KeySym>>& keys) {
        if (keys.empty()) return {};
        int first = max(), last = min();
        for (const auto& [code, sym] : keys) {
            int one_level = XkbOneLevelIndex;
            const int groups = sym == NoSymbol ? 0 : 1;
            if (XkbChangeTypesOfKey(m_desc.get(), code, groups, XkbGroup1Mask, &one_level, nullptr) != Success)
                return simulation_failed("a key code cannot be bound");
            if (groups > 0) XkbResizeKeySyms(m_desc.get(), code, 1)[0] = sym;
            first = std::min(first, static_cast<int>(code));
            last = std::max(last, static_cast<int>(code));
        }
        XkbMapChangesRec changes{};
        changes.changed = XkbKeySymsMask;
        changes.first_key_sym = static_cast<KeyCode>(first);
        changes.num_key_syms = static_cast<unsigned char>(last - first + 1);
        ErrorTrap trap(m_display);
        const Bool sent = XkbChangeMap(m_display, m_desc.get(), &changes);
        if (const int error = trap.sync(); error != 0 || sent == False)
            return simulation_failed(fmt::format("changing the keyboard map failed: {}",
                                                 error != 0 ? error_text(m_display, error) : "refused"));
        return {};
    }

private:
    KeyMap(Display* display, XkbDescPtr desc) : m_display(display), m_desc(desc) {}

    int min() const { return m_desc->min_key_code; }
    int max() const { return m_desc->max_key_code; }
    const XkbSymMapRec& entry(int code) const { return m_desc->map->key_sym_map[code]; }
    int groups(int code) const { return XkbNumGroups(entry(code).group_info); }
    int width(int code, int group) const { return m_desc->map->types[entry(code).kt_index[group & 3]].num_levels; }
    KeySym sym_at(int code, int group, int level) const {
        return m_desc->map->syms[entry(code).offset + static_cast<unsigned>(group * entry(code).width + level)];
    }

    Display* m_display;
    std::unique_ptr<XkbDescRec, KeyboardDescFree> m_desc;
};

// Whether the first level of the first group is what a key gives now: no group switched, no level-changing
// modifier down or locked.
bool first_level_applies(Display* display) {
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return false;
    return state.group == 0 && (state.mods & (ShiftMask | LockMask | Mod5Mask)) == 0;
}

// Spare key codes bound to keysyms for a while; unbound again on destruction.
class SpareBindings {
public:
    SpareBindings(KeyMap& map, std::vector<KeyCode> codes) : m_map(map), m_codes(std::move(codes)) {}
    SpareBindings(const SpareBindings&) = delete;
    SpareBindings& operator=(const SpareBindings&) = delete;
    ~SpareBindings() {
        std::vector<std::pair<KeyCode, KeySym>> unbind;
        for (std::size_t i = 0; i < m_used; ++i) unbind.emplace_back(m_codes[i], NoSymbol);
        (void)m_map.assign(unbind);
    }

    Result<void> bind(const std::vector<unsigned long>& syms) {
        m_bound.clear();
        for (std::size_t i = 0; i < syms.size(); ++i) m_bound.emplace_back(m_codes[i], syms[i]);
        m_used = std::max(m_used, syms.size());
        return m_map.assign(m_bound);
    }

    bool used() const { return m_used > 0; }

    KeyCode code_of(KeySym sym) const {
        for (const auto& [code, bound_sym] : m_bound)
            if (bound_sym == sym) return code;
        return 0;
    }

private:
    KeyMap& m_map;
    std::vector<KeyCode> m_codes;
    std::size_t m_used = 0;
    std::vector<std::pair<KeyCode, KeySym>> m_bound;
};

struct ResolvedKeys {
    std::vector<KeyNeed> needs;
    std::vector<KeyCode> codes;  // 0 where a spare key code is needed
};

// Named keys and characters already on a key of the current layout go out through that key; the other
// characters must be bound to spare key codes first, which costs the two waits per batch.
ResolvedKeys resolve(std::span<const Keystroke> keystrokes, const KeyMap& map, bool first_level) {
    ResolvedKeys keys;
    for (const Keystroke& k : keystrokes) {
        const auto* named = std::get_if<NamedKey>(&k.key);
        const KeySym sym = named != nullptr ? keysym_of(*named) : keysym_of(std::get<char32_t>(k.key));
        const KeyCode code = named != nullptr ? map.find_anywhere(sym) : (first_level ? map.find_first_level(sym) : 0);
        keys.needs.push_back({sym, code == 0});
        keys.codes.push_back(code);
    }
    return keys;
}

class XTestKeyboard final : public Keyboard {
public:
    explicit XTestKeyboard(const char* display_name)
        : m_display_name(display_name != nullptr ? std::optional<std::string>(display_name) : std::nullopt) {}
    ~XTestKeyboard() override { release_held(); }

    Result<void> send(std::span<const Keystroke> keystrokes, const Wait& wait) override {
        if (m_sending) return simulation_failed("another keyboard input is still being sent");
        m_sending = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{m_sending};
        if (keystrokes.empty()) return {};

        Display* connected = ORL_TRY(connection());
        Display* display = connected;
        KeyMap map = ORL_TRY(KeyMap::read(display));

        const ResolvedKeys keys = resolve(keystrokes, map, first_level_applies(display));
        std::vector<KeyCode> spare = map.spare_codes();
        std::vector<KeyBatch> batches = ORL_TRY(plan_key_batches(keys.needs, spare.size()));

        SpareBindings bindings(map, std::move(spare));
        std::size_t begin = 0;
        for (const KeyBatch& batch : batches) {
            if (!batch.binds.empty()) {
                if (begin > 0) wait(k_before_rebinding);
                if (Result<void> bound = bindings.bind(batch.binds); !bound) return bound;
                wait(k_after_binding);
            }
            ErrorTrap trap(display);
            for (std::size_t i = begin; i < batch.end; ++i) {
                const KeyNeed& need = keys.needs[i];
                const KeyCode code = need.needs_spare ? bindings.code_of(need.keysym) : keys.codes[i];
                const bool press = keystrokes[i].action == KeyAction::press;
                if (XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime) == 0)
                    return simulation_failed("the X server refused a key event");
                if (press)
                    m_held.insert(code);
                else
                    m_held.erase(code);
            }
            if (const int error = trap.sync(); error != 0)
                return simulation_failed(fmt::format("sending keys failed: {}", error_text(display, error)));
            begin = batch.end;
        }
        if (bindings.used()) wait(k_before_rebinding);  // the last batch, too, is read with its map
        return {};
    }

    void release_held() override {
        if (m_held.empty() || !m_display) return;
        ErrorTrap trap(m_display.get());
        for (KeyCode code : m_held) XTestFakeKeyEvent(m_display.get(), code, False, CurrentTime);
        (void)trap.sync();
        m_held.clear();
    }

private:
    Result<Display*> connection() {
        if (m_display) return m_display.get();
        Result<DisplayPtr> opened = open_display(m_display_name ? m_display_name->c_str() : nullptr);
        if (!opened) return simulation_failed(opened.error().message());
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        if (XTestQueryExtension(opened->get(), &event_base, &error_base, &major, &minor) == False)
            return simulation_failed("the X server has no XTEST extension");
        m_display = std::move(opened).value();
        return m_display.get();
    }

    std::optional<std::string> m_display_name;
    DisplayPtr m_display;
    std::set<KeyCode> m_held;  // pressed through us and not released yet
    bool m_sending = false;
};

}  // namespace

std::unique_ptr<Keyboard> make_xtest_keyboard(const char* display_name) {
    return std::make_unique<XTestKeyboard>(display_name);
}

}  // namespace orlavinth::platform::x11

namespace orlavinth::platform {

Keyboard& desktop_keyboard() {
    static const std::unique_ptr<Keyboard> keyboard = x11::make_xtest_keyboard();
    return *keyboard;
}

}  // namespace orlavinth::platform
