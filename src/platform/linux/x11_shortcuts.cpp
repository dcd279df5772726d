/*
 * Turns shortcuts into passive X key grabs, and the key events these bring back into handler
 * calls. Registering opens the connection on first use, translates key and modifiers into a key
 * code and a mask, grabs that pair and stores the grab with its handler in one map. An event
 * source in the GLib main loop drains the connection and passes each event on; the map is then
 * searched by key code, mask and held state. Grabs use the connection's display, so they have to
 * be released before it closes.
 */
#include "platform/linux/x11_shortcuts.hpp"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <glib.h>

#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "base/logging.hpp"
#include "platform/linux/x11_display.hpp"

namespace orlavinth::platform::x11 {
namespace {

constexpr std::string_view k_log = "orlavinth::platform::global_shortcut";

KeySym keysym_of(Key key) {
    const auto index = static_cast<unsigned>(key);
    // Distance from the start of a range, which relies on the Key values running in the same order
    // as the keysyms: key_c is 2 after key_a, so it gives XK_a + 2, which is XK_c.
    const auto offset = [index](Key first) { return index - static_cast<unsigned>(first); };
    if (key >= Key::key_a && key <= Key::key_z) return XK_a + offset(Key::key_a);
    if (key >= Key::digit_0 && key <= Key::digit_9) return XK_0 + offset(Key::digit_0);
    if (key >= Key::f1 && key <= Key::f24) return XK_F1 + offset(Key::f1);
    if (key >= Key::numpad_0 && key <= Key::numpad_9) return XK_KP_0 + offset(Key::numpad_0);
    switch (key) {
        case Key::space:
            return XK_space;
        case Key::enter:
            return XK_Return;
        case Key::tab:
            return XK_Tab;
        case Key::escape:
            return XK_Escape;
        case Key::backspace:
            return XK_BackSpace;
        case Key::del:
            return XK_Delete;
        case Key::insert:
            return XK_Insert;
        case Key::home:
            return XK_Home;
        case Key::end:
            return XK_End;
        case Key::page_up:
            return XK_Page_Up;
        case Key::page_down:
            return XK_Page_Down;
        case Key::arrow_up:
            return XK_Up;
        case Key::arrow_down:
            return XK_Down;
        case Key::arrow_left:
            return XK_Left;
        case Key::arrow_right:
            return XK_Right;
        case Key::minus:
            return XK_minus;
        case Key::equal:
            return XK_equal;
        case Key::bracket_left:
            return XK_bracketleft;
        case Key::bracket_right:
            return XK_bracketright;
        case Key::backslash:
            return XK_backslash;
        case Key::semicolon:
            return XK_semicolon;
        case Key::quote:
            return XK_apostrophe;
        case Key::backquote:
            return XK_grave;
        case Key::comma:
            return XK_comma;
        case Key::period:
            return XK_period;
        case Key::slash:
            return XK_slash;
        case Key::numpad_add:
            return XK_KP_Add;
        case Key::numpad_subtract:
            return XK_KP_Subtract;
        case Key::numpad_multiply:
            return XK_KP_Multiply;
        case Key::numpad_divide:
            return XK_KP_Divide;
        case Key::numpad_decimal:
            return XK_KP_Decimal;
        case Key::numpad_enter:
            return XK_KP_Enter;
        case Key::print_screen:
            return XK_Print;
        case Key::scroll_lock:
            return XK_Scroll_Lock;
        case Key::pause:
            return XK_Pause;
        case Key::context_menu:
            return XK_Menu;
        case Key::audio_volume_up:
            return XF86XK_AudioRaiseVolume;
        case Key::audio_volume_down:
            return XF86XK_AudioLowerVolume;
        case Key::audio_volume_mute:
            return XF86XK_AudioMute;
        case Key::media_play_pause:
            return XF86XK_AudioPlay;
        case Key::media_stop:
            return XF86XK_AudioStop;
        case Key::media_track_next:
            return XF86XK_AudioNext;
        case Key::media_track_previous:
            return XF86XK_AudioPrev;
        // The range ends are handled above.
        case Key::key_a:
        case Key::key_z:
        case Key::digit_0:
        case Key::digit_9:
        case Key::f1:
        case Key::f24:
        case Key::numpad_0:
        case Key::numpad_9:
            break;
    }
    return NoSymbol;
}

struct ModifierMapFree {
    void operator()(XModifierKeymap* map) const { XFreeModifiermap(map); }
};

// The modifier bit (Mod1Mask ...) that the first of `syms` found on a modifier key is bound to, or 0.
unsigned modifier_mask(Display* display, const XModifierKeymap& map, std::initializer_list<KeySym> syms) {
    for (KeySym sym : syms) {
        const KeyCode code = XKeysymToKeycode(display, sym);
        // Unused slots of the modifier map hold 0, so looking for key code 0 would match an empty
        // slot and report a modifier the key is not on.
        if (code == 0) continue;
        // The map is eight rows of max_keypermod key codes, one row per modifier bit. With 4 keys
        // per row, a match at index 13 is in row 3, and 1 << 3 is Mod1Mask.
        for (int mod = 0; mod < 8; ++mod)
            for (int i = 0; i < map.max_keypermod; ++i)
                if (map.modifiermap[mod * map.max_keypermod + i] == code) return 1U << static_cast<unsigned>(mod);
    }
    return 0;
}

// One combination grabbed on the root window in every CapsLock/NumLock variant, so that it fires whatever
// the lock keys' state; released on destruction.
class KeyGrab {
public:
    // Only stores the combination; nothing is grabbed until acquire() is called.
    KeyGrab(Display* display, Window root, KeyCode code, unsigned mask, std::vector<unsigned> variants)
        : m_display(display), m_root(root), m_code(code), m_mask(mask), m_variants(std::move(variants)) {}
    // The source loses its display pointer, so its destructor releases nothing and the grabs have
    // exactly one owner.
    KeyGrab(KeyGrab&& other) noexcept
        : m_display(std::exchange(other.m_display, nullptr)),
          m_root(other.m_root),
          m_code(other.m_code),
          m_mask(other.m_mask),
          m_variants(std::move(other.m_variants)) {}
    KeyGrab& operator=(KeyGrab&&) = delete;
    KeyGrab(const KeyGrab&) = delete;
    KeyGrab& operator=(const KeyGrab&) = delete;
    ~KeyGrab() { release(); }

    // Fails with the X error code of the first refused grab; nothing stays grabbed then.
    int acquire() {
        ErrorTrap trap(m_display);
        // XGrabKey reports no result itself; a refusal arrives later as an X error. The async
        // modes keep keyboard and pointer events flowing while the grab is active.
        for (unsigned variant : m_variants)
            XGrabKey(m_display, m_code, m_mask | variant, m_root, True, GrabModeAsync, GrabModeAsync);
        // The round trip brings in the errors of all variants at once, so a refusal of any of them
        // is known here.
        const int error = trap.sync();
        // Some variants may have been granted before or after the refused one. release() drops
        // them all and clears m_display, so the destructor has nothing left to do.
        if (error != 0) release();
        return error;
    }

    KeyCode code() const { return m_code; }
    unsigned mask() const { return m_mask; }

private:
    void release() {
        // Null after a move or an earlier release, which makes a second call harmless.
        if (m_display == nullptr) return;
        // Ungrabbing a variant that another client holds leaves that client's grab alone.
        ErrorTrap trap(m_display);
        for (unsigned variant : m_variants) XUngrabKey(m_display, m_code, m_mask | variant, m_root);
        (void)trap.sync();
        m_display = nullptr;
    }

    Display* m_display;
    Window m_root;
    KeyCode m_code;
    unsigned m_mask;
    std::vector<unsigned> m_variants;
};

// Both calls are needed: destroying detaches the source from the main context and stops its
// callbacks, while the unref gives up the reference that g_source_new returned.
struct SourceFree {
    void operator()(GSource* source) const {
        g_source_destroy(source);
        g_source_unref(source);
    }
};

// Hands the X connection's events to `on_event` from the default main context.
class EventSource {
public:
    using OnEvent = std::function<void(XEvent&)>;

    // The source keeps a pointer to m_on_event, so this object must stay at its address while the
    // source lives.
    EventSource(Display* display, OnEvent on_event) : m_on_event(std::move(on_event)) {
        // GLib keeps the pointer to this table rather than a copy, hence the static storage.
        static GSourceFuncs funcs = {&prepare, &check, &dispatch, nullptr, nullptr, nullptr};
        GSource* source = g_source_new(&funcs, sizeof(Data));
        auto* data = reinterpret_cast<Data*>(source);
        data->display = display;
        data->on_event = &m_on_event;
        data->poll.fd = XConnectionNumber(display);
        data->poll.events = G_IO_IN | G_IO_HUP | G_IO_ERR;
        g_source_add_poll(source, &data->poll);
        g_source_set_name(source, "orlavinth-global-shortcuts");
        g_source_attach(source, nullptr);
        m_source.reset(source);
    }

private:
    struct Data {
        // Must stay the first member: GLib allocates sizeof(Data) bytes and hands out a GSource
        // pointer, which is cast back to Data.
        GSource source;
        GPollFD poll;
        Display* display;
        OnEvent* on_event;
    };

    static Data* data_of(GSource* source) { return reinterpret_cast<Data*>(source); }

    // Events already read into Xlib's queue (by an XSync, say) would never wake the poll.
    static gboolean prepare(GSource* source, gint* timeout) {
        *timeout = -1;
        return XQLength(data_of(source)->display) > 0;
    }
    static gboolean check(GSource* source) {
        Data* data = data_of(source);
        return XQLength(data->display) > 0 || (data->poll.revents & G_IO_IN) != 0;
    }
    static gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
        Data* data = data_of(source);
        // One wakeup can stand for several events, so the queue is emptied here. XPending also
        // flushes our requests and reads what has arrived on the socket, so XNextEvent does not
        // block.
        while (XPending(data->display) > 0) {
            XEvent event;
            XNextEvent(data->display, &event);
            (*data->on_event)(event);
        }
        return G_SOURCE_CONTINUE;
    }

    OnEvent m_on_event;
    // Declared after m_on_event so that it is destroyed first, and the source is gone before the
    // callback it points to.
    std::unique_ptr<GSource, SourceFree> m_source;
};

class X11GlobalShortcuts final : public GlobalShortcuts {
public:
    // The name is copied because the connection is opened later, when the caller's string may no
    // longer exist.
    explicit X11GlobalShortcuts(const char* display_name)
        : m_display_name(display_name != nullptr ? std::optional<std::string>(display_name) : std::nullopt) {}

    ~X11GlobalShortcuts() override {
        m_bindings.clear();  // ungrab while the connection is still open
        m_connection.reset();
    }

    Result<void> register_shortcut(const Shortcut& shortcut, ShortcutHandler handler) override {
        if (m_bindings.contains(shortcut.id())) return Error(fmt::format("{} is already registered", shortcut.text()));
        Connection* connected = ORL_TRY(connection());
        Connection& c = *connected;

        const KeyCode code = XKeysymToKeycode(c.display.get(), keysym_of(shortcut.key));
        if (code == 0) return Error(fmt::format("no key of this keyboard gives {}", shortcut.text()));
        // While the grab is a local, each early return below lets it go again.
        KeyGrab grab(c.display.get(), c.root, code, c.mask_of(shortcut.modifiers), c.lock_variants());
        if (const int error = grab.acquire(); error != 0) {
            if (error == BadAccess) return Error(fmt::format("{} is taken by another program", shortcut.text()));
            return Error(fmt::format("registering {} failed: {}", shortcut.text(), error_text(c.display.get(), error)));
        }
        // The id was checked above, so the insertion takes place and the map now owns the grab.
        m_bindings.emplace(shortcut.id(), Binding{shortcut, std::move(grab), std::move(handler), false});
        logging::debug(k_log, "registered", {{"shortcut", shortcut.text()}});
        return {};
    }

    Result<void> unregister_shortcut(const Shortcut& shortcut) override {
        // Erasing the binding destroys its KeyGrab, and that is what ungrabs the key.
        if (m_bindings.erase(shortcut.id()) == 0) return Error(fmt::format("{} is not registered", shortcut.text()));
        logging::debug(k_log, "unregistered", {{"shortcut", shortcut.text()}});
        return {};
    }

    bool is_registered(const Shortcut& shortcut) const override { return m_bindings.contains(shortcut.id()); }

private:
    struct Connection {
        // Declared before events, so the event source is removed before the display it reads from
        // is closed.
        DisplayPtr display;
        Window root = None;
        // These defaults hold when the modifier map cannot be read or has none of the keys looked
        // for.
        unsigned alt = Mod1Mask;
        unsigned super = Mod4Mask;
        unsigned num_lock = 0;
        std::unique_ptr<EventSource> events;

        unsigned mask_of(ModifierSet modifiers) const {
            unsigned mask = 0;
            if (modifiers.has(Modifier::control)) mask |= ControlMask;
            if (modifiers.has(Modifier::shift)) mask |= ShiftMask;
            if (modifiers.has(Modifier::alt)) mask |= alt;
            if (modifiers.has(Modifier::super)) mask |= super;
            return mask;
        }
        // A passive grab matches the modifier state exactly, so each lock state needs a grab of
        // its own. With NumLock on Mod2Mask (16), Ctrl+Shift (5) is grabbed as 5, 7, 21 and 23.
        std::vector<unsigned> lock_variants() const {
            if (num_lock == 0) return {0, LockMask};
            return {0, LockMask, num_lock, LockMask | num_lock};
        }
        unsigned relevant_modifiers() const { return ControlMask | ShiftMask | alt | super; }
    };

    struct Binding {
        Shortcut shortcut;
        KeyGrab grab;
        ShortcutHandler handler;
        bool held;
    };

    // Stores the connection only once it is complete, so after a failure the next registration
    // tries again.
    Result<Connection*> connection() {
        if (m_connection) return m_connection.get();
        Result<DisplayPtr> opened = open_display(m_display_name ? m_display_name->c_str() : nullptr);
        if (!opened) return std::move(opened).error().context("Global shortcuts are not available");
        auto c = std::make_unique<Connection>();
        c->display = std::move(opened).value();
        Display* display = c->display.get();
        c->root = XDefaultRootWindow(display);

        // A held key then repeats as presses alone, without a release between them.
        Bool supported = False;
        XkbSetDetectableAutoRepeat(display, True, &supported);
        // Not fatal: a held key then repeats as release and press pairs, and the handler is told
        // of both.
        if (supported == False) logging::warn(k_log, "the X server cannot report key repeats as such");

        const std::unique_ptr<XModifierKeymap, ModifierMapFree> map(XGetModifierMapping(display));
        if (map) {
            // A result of 0 keeps the default for Alt and Super; for NumLock it stands, and means
            // there is no such variant to grab.
            if (unsigned m = modifier_mask(display, *map, {XK_Alt_L, XK_Alt_R, XK_Meta_L})) c->alt = m;
            if (unsigned m = modifier_mask(display, *map, {XK_Super_L, XK_Super_R})) c->super = m;
            c->num_lock = modifier_mask(display, *map, {XK_Num_Lock});
        }
        c->events = std::make_unique<EventSource>(display, [this](XEvent& event) { on_event(event); });
        // Events are dispatched from the main loop, after this has returned, so on_event finds
        // m_connection set.
        m_connection = std::move(c);
        return m_connection.get();
    }

    void on_event(XEvent& event) {
        if (event.type == MappingNotify) {
            // Renews Xlib's cached key map, so that later registrations look up their key codes in
            // the new one.
            XRefreshKeyboardMapping(&event.xmapping);
            return;
        }
        if (event.type != KeyPress && event.type != KeyRelease) return;
        const bool press = event.type == KeyPress;
        // Drops the lock keys and mouse buttons, so every grabbed variant compares equal to the
        // binding's mask: Ctrl+Shift with NumLock on Mod2Mask arrives as 21 and is reduced to 5.
        const unsigned modifiers = event.xkey.state & m_connection->relevant_modifiers();
        for (auto& [id, binding] : m_bindings) {
            if (binding.grab.code() != event.xkey.keycode) continue;
            // A repeat of a held key is another press; the release comes once, whatever modifiers are still down.
            if (press ? (binding.held || binding.grab.mask() != modifiers) : !binding.held) continue;
            // Set before the call, since the handler may erase the binding. It also ties a release
            // to a press that was accepted: a release for a binding that is not held is skipped.
            binding.held = press;
            // The handler may unregister this very binding: call a copy, and touch nothing afterwards.
            const ShortcutHandler handler = binding.handler;
            const Shortcut shortcut = binding.shortcut;
            if (handler) handler(shortcut, press ? ShortcutState::pressed : ShortcutState::released);
            return;
        }
    }

    std::optional<std::string> m_display_name;
    std::unique_ptr<Connection> m_connection;
    std::map<std::uint32_t, Binding> m_bindings;
};

}  // namespace

// Opens no connection yet, so an unreachable display shows up as an error of the first
// registration, not here.
std::unique_ptr<GlobalShortcuts> make_global_shortcuts(const char* display_name) {
    return std::make_unique<X11GlobalShortcuts>(display_name);
}

}  // namespace orlavinth::platform::x11

namespace orlavinth::platform {

// Created on the first call and shared by all callers until the program exits.
GlobalShortcuts& desktop_global_shortcuts() {
    static const std::unique_ptr<GlobalShortcuts> facility = x11::make_global_shortcuts();
    return *facility;
}

}  // namespace orlavinth::platform
