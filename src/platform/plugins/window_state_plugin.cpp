/*
 * Remembers the size, place and mode of each visible window and puts them back when a window of
 * the same label is created. A keeper watches the windows, holds the latest state in memory and
 * writes it to one JSON file when a window is destroyed, when the application exits or on command.
 * The plug-in's init must run first, since it loads the file and starts the watching. Restoring
 * reads the memory, while saving merges it into what the file holds.
 */
#include "platform/plugins/window_state_plugin.hpp"

#include <algorithm>
#include <map>
#include <memory>

#include "base/logging.hpp"
#include "base/saved_json.hpp"
#include "platform/app_folders.hpp"
#include "platform/atomic_file.hpp"
#include "platform/plugin_commands.hpp"

namespace orlavinth::platform::plugins {
namespace {

// Used when a command gives no flags. Flags given as 0 are not absent: restoring then changes
// nothing, and saving changes no value of an entry the file already has.
constexpr std::uint32_t k_all = state_size | state_position | state_maximized | state_fullscreen;

// An empty size or position means that none is known, and restoring then leaves that part of the
// window alone.
struct Saved {
    std::optional<PhysicalSize> size;
    std::optional<PhysicalPoint> position;
    bool maximized = false;
    bool fullscreen = false;
};

Json to_json(const Saved& s) {
    Json j = Json::object();
    // An unknown pair is left out instead of being written as zeros, so reading the file back
    // gives an empty value again.
    if (s.size) {
        j["width"] = s.size->width;
        j["height"] = s.size->height;
    }
    if (s.position) {
        j["x"] = s.position->x;
        j["y"] = s.position->y;
    }
    j["maximized"] = s.maximized;
    j["fullscreen"] = s.fullscreen;
    return j;
}

// A coordinate or length as the file holds it; one no screen could show is not used.
std::optional<int> saved_coordinate(const SavedJson& saved, const Json& entry, const char* key,
                                    const std::string& label) {
    const std::optional<std::int32_t> v = saved.member<std::int32_t>(entry, key, label);
    // The limit also leaves room for the sums in on_some_monitor: two values of 1,000,000 add up
    // to far less than an int can hold.
    if (!v || *v < -1'000'000 || *v > 1'000'000) return std::nullopt;
    return *v;
}

// Each value on its own: one of the wrong type leaves that one at its first-run default.
Saved from_json(const SavedJson& saved, const Json& value, const std::string& label) {
    Saved s;
    const Json* entry = saved.object(value, label);
    if (entry == nullptr) return s;
    const auto w = saved_coordinate(saved, *entry, "width", label);
    const auto h = saved_coordinate(saved, *entry, "height", label);
    // A size needs both lengths, each above zero. With width 800 and height 0 the size is dropped,
    // yet a good x and y in the same entry are still used.
    if (w && h && *w > 0 && *h > 0) s.size = PhysicalSize{*w, *h};
    const auto x = saved_coordinate(saved, *entry, "x", label);
    const auto y = saved_coordinate(saved, *entry, "y", label);
    if (x && y) s.position = PhysicalPoint{*x, *y};
    s.maximized = saved.member_or(*entry, "maximized", false, label);
    s.fullscreen = saved.member_or(*entry, "fullscreen", false, label);
    return s;
}

// A saved place is used only while some monitor still shows part of the window.
bool on_some_monitor(const WindowControl& wc, PhysicalPoint p, PhysicalSize size) {
    return std::ranges::any_of(wc.monitors(), [&](const MonitorInfo& m) {
        // The comparisons are strict, so touching edges do not count. On a monitor at x 0 that is
        // 1920 wide, a window 800 wide overlaps at x -799, by one pixel, but not at -800 or 1920.
        return p.x < m.position.x + m.size.width && p.x + size.width > m.position.x &&
               p.y < m.position.y + m.size.height && p.y + size.height > m.position.y;
    });
}

class WindowStateKeeper final : public WindowObserver {
public:
    explicit WindowStateKeeper(std::filesystem::path file) : m_file(std::move(file)) {}

    void attach(const AppHandle& app) {
        m_windows = app.windows();
        // Loaded before the observer is added, because window_created restores from this map.
        m_saved = load();
        if (m_windows != nullptr) m_windows->add_observer(*this);
    }

    // Nobody waits on these: a failure is only logged, and the window keeps its place for this run.
    void window_created(std::string_view label) override {
        if (Result<void> r = restore(label, k_all); !r) {
            logging::error(k_target, "cannot restore the window state",
                           {{"window", std::string(label)}, {"path", m_file.string()}, {"error", r.error().message()}});
        }
    }
    void window_changed(std::string_view label) override { remember(label); }
    // The closing window is not read here; its last remembered state is still in the map and gets
    // saved with the rest.
    void window_destroyed(std::string_view /*label*/) override { save_logged(); }
    void app_exiting() override {
        if (m_windows != nullptr)
            for (const std::string& label : m_windows->labels()) remember(label);
        save_logged();
    }

    Result<void> save(std::uint32_t flags) {
        // Refreshes the windows that are still open, so the file gets their present state even if
        // no change was reported.
        if (m_windows != nullptr)
            for (const std::string& label : m_windows->labels()) remember(label);
        // Entries of windows not asked for keep what the file already holds.
        std::map<std::string, Saved> merged = load();
        for (const auto& [label, fresh] : m_saved) {
            // Creates an entry for a label the file does not have; parts not covered by the flags
            // then keep their defaults. With only state_position set, a known label gets a new
            // place but keeps the size in the file.
            Saved& out = merged[label];
            if (flags & state_size) out.size = fresh.size;
            if (flags & state_position) out.position = fresh.position;
            if (flags & state_maximized) out.maximized = fresh.maximized;
            if (flags & state_fullscreen) out.fullscreen = fresh.fullscreen;
        }
        Json doc = Json::object();
        for (const auto& [label, s] : merged) doc[label] = to_json(s);
        // The whole document is replaced in one step, so a failed write does not leave half a file
        // in its place.
        return write_file_atomically(m_file, doc.dump(2) + "\n");
    }

    Result<void> restore(std::string_view label, std::uint32_t flags) {
        if (m_windows == nullptr) return Error("no windows");
        NativeWindow* w = m_windows->find(label);
        if (w == nullptr) return Error("window not found: " + std::string(label));
        const auto it = m_saved.find(std::string(label));
        // A window with nothing saved is no failure; it simply keeps the state it was created
        // with.
        if (it == m_saved.end()) return {};
        // A copy, because the setters below may report changes that make remember write to this
        // very entry.
        const Saved s = it->second;
        const WindowStatus status = w->status();
        // The ordinary size and place are applied before maximising and full screen, so those
        // modes come on top of them and not the other way round.
        if ((flags & state_size) && s.size && status.resizable) w->set_size(*s.size);
        // Without a saved size the window's present outer size is used for the overlap test.
        if ((flags & state_position) && s.position &&
            on_some_monitor(*m_windows, *s.position, s.size.value_or(w->outer_size())))
            w->set_position(*s.position);
        // Only switches the mode on: a saved false does not unmaximise a window that is already
        // maximised.
        if ((flags & state_maximized) && s.maximized && status.resizable) w->maximize();
        if ((flags & state_fullscreen) && s.fullscreen) w->set_fullscreen(Switch::on);
        return {};
    }

private:
    static constexpr std::string_view k_target = "orlavinth::platform::window_state";

    void save_logged() {
        if (Result<void> r = save(k_all); !r) {
            logging::error(k_target, "cannot save the window state",
                           {{"path", m_file.string()}, {"error", r.error().message()}});
        }
    }

    // What a visible window shows now. The size and place of a maximised, full-screen or minimised window are
    // not its own, so the last ordinary ones stay.
    void remember(std::string_view label) {
        NativeWindow* w = m_windows != nullptr ? m_windows->find(label) : nullptr;
        if (w == nullptr) return;
        const WindowStatus status = w->status();
        // A hidden window leaves its entry as it was, and none is made if it had none.
        if (!status.visible) return;
        Saved& s = m_saved[std::string(label)];
        // The modes are stored before the early return. A window of 800 by 600 that is then
        // maximised is kept as maximised with 800 by 600, the size it should have once
        // unmaximised.
        s.maximized = status.maximized;
        s.fullscreen = status.fullscreen;
        if (status.maximized || status.fullscreen || status.minimized) return;
        s.size = w->inner_size();
        s.position = w->outer_position();
    }

    std::map<std::string, Saved> load() const {
        std::map<std::string, Saved> out;
        std::error_code ec;
        // If the check itself fails, this is not taken for a first run, and the read below
        // decides.
        if (!std::filesystem::exists(m_file, ec) && !ec) return out;  // the first run
        const SavedJson saved(m_file, k_target);
        const std::optional<Json> doc = saved.read_object();
        if (!doc) {
            logging::warn(k_target, "ignoring an unreadable window state file", {{"path", m_file.string()}});
            // Carries on with no saved state, just as on a first run.
            return out;
        }
        for (const auto& [label, entry] : doc->items()) out[label] = from_json(saved, entry, label);
        return out;
    }

    std::filesystem::path m_file;
    WindowControl* m_windows = nullptr;
    std::map<std::string, Saved> m_saved;
};

}  // namespace

Plugin window_state_plugin(std::filesystem::path file) {
    // Shared by both command handlers and the init function, so the keeper lives as long as one of
    // them is held. The window control gets it by reference and relies on that.
    auto keeper = std::make_shared<WindowStateKeeper>(std::move(file));
    const auto flags = optional<std::uint32_t>("flags");
    Plugin out =
        plugin("window-state",
               {
                   command("save_window_state", Kind::sync)
                       .args(flags)
                       .run([keeper](const Call&, const std::optional<std::uint32_t>& given) {
                           // The calling window plays no part here: this saves all windows, not
                           // just the one that asked.
                           return keeper->save(given.value_or(k_all));
                       }),
                   command("restore_state", Kind::sync)
                       .args(optional<std::string>("label"), flags)
                       .run([keeper](const Call& call, const std::optional<std::string>& label,
                                     const std::optional<std::uint32_t>& given) {
                           return keeper->restore(label.value_or(std::string(call.window)), given.value_or(k_all));
                       }),
               },
               PluginArgs::nulls_absent);
    // Until this has run the keeper has no window control, and restoring answers with an error.
    out.init = [keeper](const AppHandle& app) -> Result<void> {
        keeper->attach(app);
        return {};
    };
    return out;
}

Plugin window_state_plugin() {
    auto folder = config_folder();
    // If the configuration folder cannot be found, the bare file name is used, which is relative
    // to the working directory.
    return window_state_plugin(folder ? *folder / k_window_state_file : std::filesystem::path(k_window_state_file));
}

}  // namespace orlavinth::platform::plugins
