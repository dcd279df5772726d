#include "platform/test_hooks.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "base/runtime.hpp"
#include "platform/dialog_prompts.hpp"
#include "platform/dialogs.hpp"
#include "platform/plugin_commands.hpp"
#include "platform/timer.hpp"

namespace orlavinth::platform {
namespace {

bool env_is_one(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && std::strcmp(v, "1") == 0;
}

Result<void> emit(const Call& call, const std::optional<std::string>& event, const std::optional<Json>& payload,
                  const std::optional<std::string>& target) {
    const auto to = target.value_or("all") == "main" ? EventTarget::main_only : EventTarget::all_windows;
    return call.app.events().emit(event.value_or(""), payload.value_or(Json()), to);
}

Result<void> mark(const Call&, const std::optional<std::string>& name) {
    std::printf("MARK %s\n", name.value_or("").c_str());
    std::fflush(stdout);
    return {};
}

// ORLAVINTH_TEST_PRINT_EVENTS=a,b: each core emission of those events is printed as "EVENT <name> <payload>".
void print_events(const AppHandle& app) {
    const char* names = std::getenv("ORLAVINTH_TEST_PRINT_EVENTS");
    if (names == nullptr) return;
    std::string rest = names;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string name = rest.substr(0, comma);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        if (name.empty()) continue;
        app.events().listen(name, [name](const std::string& payload) {
            std::printf("EVENT %s %s\n", name.c_str(), payload.c_str());
            std::fflush(stdout);
        });
    }
}

// Recurses until the thread's stack runs out. Each frame is still in use by the next one, so the recursion can
// never be turned into a loop.
[[gnu::noinline]] int overflow_stack(const volatile char* caller) {
    volatile char frame[1024] = {};
    frame[0] = caller == nullptr ? '\0' : caller[0];
    if (frame[0] == 1) return 0;  // never: every frame holds zeros
    return overflow_stack(frame) + frame[1];
}

struct sigaction g_handler_below {};

// As the web engine's own fault handler does with a fault that is not its own: it calls the handler it replaced.
extern "C" void on_segv_chained(int signal_number, siginfo_t* info, void* context) {
    g_handler_below.sa_sigaction(signal_number, info, context);
}

void chain_segv_handler() {
    struct sigaction chained {};
    chained.sa_sigaction = on_segv_chained;
    chained.sa_flags = SA_SIGINFO;
    ::sigemptyset(&chained.sa_mask);
    ::sigaction(SIGSEGV, &chained, &g_handler_below);
}

// ORLAVINTH_TEST_CRASH=segv|chained_segv|throw|worker_overflow|timer_overflow: crashes once the main loop runs,
// after the start-up sequence; chained_segv under a handler installed over ours, the overflows on a pool worker and
// on the timer's thread.
void schedule_crash(const AppHandle& app) {
    const char* kind = std::getenv("ORLAVINTH_TEST_CRASH");
    if (kind == nullptr) return;
    const std::string how = kind;
    app.main_loop().post([how] {
        if (how == "segv") std::raise(SIGSEGV);
        if (how == "chained_segv") {
            chain_segv_handler();
            std::raise(SIGSEGV);
        }
        if (how == "throw") throw std::runtime_error("test crash orlavinth://auth/callback?code=secret");
        if (how == "worker_overflow") runtime::spawn_blocking([] { (void)overflow_stack(nullptr); });
        if (how == "timer_overflow")
            shared_timer()->after(std::chrono::milliseconds(0), [] { (void)overflow_stack(nullptr); });
    });
}

// ORLAVINTH_TEST_DIALOGS=<folder>: the open dialog answers the path written in <folder>/open (cancelled while that
// file is missing or empty), the save dialog answers <folder>/<the proposed name>. Each answer is read when the
// dialog opens, so a test changes it between dialogs.
class ScriptedDialogs final : public Dialogs {
public:
    explicit ScriptedDialogs(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    void pick_file(const OpenDialogOptions&, DialogDone done) override {
        std::ifstream in(m_folder / "open");
        std::string line;
        std::getline(in, line);
        if (line.empty()) return done(std::nullopt);
        done(std::filesystem::path(line));
    }

    void save_file(const SaveDialogOptions& options, DialogDone done) override {
        done(m_folder / std::filesystem::path(options.default_name).filename());
    }

private:
    std::filesystem::path m_folder;
};

// The folder chooser answers the path written in <folder>/folder (cancelled while that file is missing or empty);
// message boxes stay the desktop's.
class ScriptedPrompts final : public DialogPrompts {
public:
    explicit ScriptedPrompts(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    void message(const MessageOptions& options, std::function<void(bool)> done) override {
        m_desktop->message(options, std::move(done));
    }

    void pick_folder(const FolderDialogOptions&, DialogDone done) override {
        std::ifstream in(m_folder / "folder");
        std::string line;
        std::getline(in, line);
        if (line.empty()) return done(std::nullopt);
        done(std::filesystem::path(line));
    }

private:
    std::filesystem::path m_folder;
    std::shared_ptr<DialogPrompts> m_desktop = desktop_dialog_prompts();
};

void script_dialogs(const AppHandle& app) {
    const char* folder = std::getenv("ORLAVINTH_TEST_DIALOGS");
    if (folder == nullptr || *folder == '\0') return;
    app.states().manage<Dialogs>(std::make_shared<ScriptedDialogs>(folder));
    app.states().manage<DialogPrompts>(std::make_shared<ScriptedPrompts>(folder));
}

}  // namespace

bool test_hooks_enabled() {
    return env_is_one("ORLAVINTH_TEST_HOOKS");
}

Plugin test_hooks_plugin() {
    const auto init = [](const AppHandle& app) -> Result<void> {
        print_events(app);
        script_dialogs(app);
        schedule_crash(app);
        return {};
    };
    Plugin hooks =
        plugin("test-hooks",
               {
                   command("emit", Kind::sync)
                       .args(optional<std::string>("event"), optional<Json>("payload"), optional<std::string>("target"))
                       .run(emit),
                   command("mark", Kind::sync).args(optional<std::string>("name")).run(mark),
               },
               PluginArgs::nulls_absent);
    hooks.init = init;
    return hooks;
}

std::string startup_probe_script() {
    if (!env_is_one("ORLAVINTH_STARTUP_PROBE")) return {};
    return R"js(
if (window.__ORLAVINTH_WINDOW__.label === "main") {
  const call = (id, cmd, args) => new Promise((resolve) => {
    const onReply = (e) => { if (JSON.parse(e.detail).id === id) { removeEventListener("orlavinth:reply", onReply); resolve(); } };
    addEventListener("orlavinth:reply", onReply);
    dispatchEvent(new CustomEvent("orlavinth:invoke", {detail: JSON.stringify({id, cmd, args})}));
  });
  document.addEventListener("DOMContentLoaded", () =>
    call(-1, "get_build_features", {}).then(() => call(-2, "plugin:test-hooks|mark", {name: "first-invoke"})));
}
)js";
}

}  // namespace orlavinth::platform
