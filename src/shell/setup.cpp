#include "shell/setup.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <fmt/core.h>

#include "app_env/paths.hpp"
#include "base/build_info.hpp"
#include "base/runtime.hpp"
#include "base/saved_json.hpp"
#include "base/utf8_text.hpp"
#include "engines/engine_guard.hpp"
#include "engines/model_caches.hpp"
#include "live/live_state.hpp"
#include "platform/app_builder.hpp"
#include "platform/app_config.hpp"
#include "platform/single_instance.hpp"
#include "platform/store.hpp"
#include "platform/tray.hpp"
#include "platform/web_view_info.hpp"
#include "shell/cleaner.hpp"
#include "shell/cli.hpp"
#include "shell/crash_report.hpp"
#include "shell/custom_protocol.hpp"
#include "shell/deep_links.hpp"
#include "shell/log_targets.hpp"
#include "shell/logging_setup.hpp"
#include "shell/setup_state.hpp"
#include "sidecar_client/nolt_state.hpp"

namespace orlavinth::shell {
namespace {

std::mutex g_slot_mutex;
std::optional<platform::AppHandle> g_slot;  // guarded by g_slot_mutex

// The tray lives as long as the application; the registry of managed states holds it.
struct TrayHolder {
    std::unique_ptr<platform::Tray> tray;
};

[[noreturn]] void panic(const std::string& message) {
    std::fprintf(stderr, "panic: %s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(101);
}

void create_private_folder(const std::filesystem::path& folder, const char* what) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) panic(std::string("cant create ") + what + " directory at " + folder.string());
    ::chmod(folder.c_str(), 0700);  // logs and web storage are nobody else's business
}

void on_tray_menu_event(const platform::AppHandle& app, const std::string& id) {
    if (id == "tray_open")
        show_main_window(app);
    else if (id == "tray_quit")
        platform::request_exit(app, 0);
}

void build_tray(const platform::AppHandle& app) {
    platform::TraySpec spec{"main-tray", "Orlavinth", {{"tray_open", "Open Orlavinth"}, {"tray_quit", "Quit"}}, {}};
    // The tray host reads the icon from a file; without one the tray is built without an icon.
    if (auto icon = platform::install_default_window_icon(app_env::temp_root() / "orlavinth-tray-icon.png"))
        spec.icon = *icon;
    auto tray = platform::build_tray(
        spec, [app](const std::string& id) { on_tray_menu_event(app, id); }, [app] { show_main_window(app); });
    if (!tray) {
        logging::error(k_setup_target, "failed to build tray icon: " + tray.error().message());
        return;
    }
    app.states().manage(std::make_shared<TrayHolder>(TrayHolder{std::move(tray).value()}));
}

// The models folder is what the core reads from the settings: without it, the user's models seem to be gone.
std::string settings_moved_aside_text(const std::filesystem::path& aside) {
    std::string text = fmt::format("The settings file could not be read and was moved to {}. Default settings apply",
                                   lossy_utf8(aside.string()));
    if (Result<std::filesystem::path> models = app_env::models_folder_path())
        text += fmt::format(", so models are looked for in {}", lossy_utf8(models->string()));
    return text + ".";
}

void log_environment() {
    logging::debug(k_setup_target, "Orlavinth App Running");
    attach_crash_handler();
    if (auto version = platform::web_view_version()) logging::debug(k_setup_target, "webview version: " + *version);
    if (auto registered = register_url_scheme(); !registered) logging::log_error(registered.error());
    logging::debug(k_setup_target, std::string("AVX2: ") + (__builtin_cpu_supports("avx2") ? "true" : "false"));
    logging::debug(k_setup_target, "Executable Architecture: x86_64");
    if (auto config = platform::parse_app_config(platform::builtin_config_text()))
        logging::debug(k_setup_target, "APP VERSION: " + config->package.version);
    logging::debug(k_setup_target, "COMMIT HASH: " + build_info::commit_hash());
    logging::debug(k_setup_target, "App Info: " + diagnostics_text());
    // A sherpa-onnx library of another version is named now, not at the first engine command.
    engines::check_engine_library_at_startup();
}

Result<void> setup_app(const platform::AppHandle& app) {
    auto local_data = ORL_TRY(app_env::local_data_folder());
    auto config = ORL_TRY(app_env::config_folder());
    create_private_folder(local_data, "local app data");
    create_private_folder(config, "app config");

    app.states().manage(std::make_shared<sidecar_client::NoltState>());
    app.states().manage(std::make_shared<live::LiveState>());
    const auto notices = std::make_shared<StartupNotices>();
    app.states().manage(notices);

    auto store = platform::open_store(config / app_env::k_app_config_store);
    if (!store) return std::move(store).error().context("cannot open the settings store");
    // Kept for the whole run, so every reader shares the one live instance.
    app.states().manage(*store);

    {
        const std::lock_guard lock(g_slot_mutex);
        g_slot = app;
    }

    if (auto logging_ready = setup_logging(); !logging_ready) panic(logging_ready.error().chain());
    // What was wrong with the files read before logging began (the window places) reaches the log now.
    log_held_saved_json_warnings();
    if (const auto& aside = (*store)->moved_aside()) {
        logging::warn(k_setup_target, "the settings store was corrupt and was moved aside",
                      {{"path", aside->string()}});
        notices->lock()->texts.push_back(settings_moved_aside_text(*aside));
    }
    // The single-instance claim was made before the application was built: without it, another instance may be
    // running and using what looks left over.
    const bool only_instance = app.states().get<platform::PrimaryInstance>() != nullptr;
    if (!only_instance) logging::info(k_setup_target, "another instance may be running: leftovers are kept");
    clean_old_files(only_instance);
    log_environment();

    const auto& args = app.args();
    if (args.size() > 1) {
        logging::debug(k_setup_target, "CLI mode");
        // Never awaited: it ends the application itself once nolt has run.
        runtime::spawn_task([app] { run_cli(app); });
    } else {
        logging::debug(k_setup_target, "Non CLI mode");
        build_tray(app);
    }
    return {};
}

}  // namespace

std::optional<platform::AppHandle> app_handle_slot() {
    const std::lock_guard lock(g_slot_mutex);
    return g_slot;
}

void show_main_window(const platform::AppHandle& app) {
    platform::WindowControl* windows = app.windows();
    if (windows == nullptr) return;
    windows->show("main");
    windows->unminimize("main");
    windows->set_focus("main");
}

Result<void> setup_hook(const platform::AppHandle& app) {
    if (auto ready = setup_app(app); !ready) return ready;
    listen_for_deep_links(app);
    register_configured_schemes();
    return {};
}

}  // namespace orlavinth::shell
