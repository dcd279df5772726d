// Process entry: builds the application with its plug-ins, managed state and command handler, and
// runs the window event loop until the application exits.
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accounts/auth_state.hpp"
#include "base/process.hpp"
#include "base/runtime.hpp"
#include "cmd/application_commands.hpp"
#include "cmd/updater.hpp"
#include "engines/engine_threads.hpp"
#include "engines/model_validation.hpp"
#include "platform/app_builder.hpp"
#include "platform/dispatcher.hpp"
#include "platform/permissions.hpp"
#include "platform/plugins/plugin_table.hpp"
#include "platform/test_hooks.hpp"
#include "shell/app_context.hpp"
#include "shell/crash_reporter.hpp"
#include "shell/second_start.hpp"
#include "shell/setup.hpp"

namespace {

using orlavinth::platform::AppBuilder;
using orlavinth::platform::Plugin;

// Registration order matters: plug-ins initialise in this order while the application is built. A name no
// plug-in has is a start-up error, never a plug-in that silently does nothing. Two are the application's own; the
// others come from the framework's table by name.
orlavinth::Result<void> register_plugins(AppBuilder& builder,
                                         const std::shared_ptr<orlavinth::platform::PrimaryInstance>& instance) {
    struct Slot {
        const char* name;
        std::function<Plugin()> own;  // empty: the framework's plug-in of that name
    };
    const Slot slots[] = {
        {"opener", {}},
        {"http", {}},
        {"clipboard-manager", {}},
        {"single-instance", [&] { return orlavinth::shell::single_instance_plugin(instance); }},
        {"window-state", {}},
        {"store", {}},
        {"deep-link", {}},
        {"fs", {}},
        {"os", {}},
        {"dialog", {}},
        {"updater", orlavinth::cmd::updater_plugin},
        {"process", {}},
        {"global-shortcut", {}},
        {"notification", {}},
    };
    for (const Slot& slot : slots)
        builder.plugin(slot.own ? slot.own() : ORL_TRY(orlavinth::platform::plugins::plugin_by_name(slot.name)));
    for (Plugin& module : orlavinth::platform::plugins::core_modules()) builder.plugin(std::move(module));
    ORL_TRY(orlavinth::platform::check_capability());
    if (orlavinth::platform::test_hooks_enabled()) {
        builder.plugin(orlavinth::platform::test_hooks_plugin());
        builder.page_script(orlavinth::platform::startup_probe_script());
    }
    return {};
}

int build_and_run_app(std::vector<std::string> args,
                      const std::shared_ptr<orlavinth::platform::PrimaryInstance>& instance) {
    AppBuilder builder;
    builder.args(std::move(args));
    if (auto registered = register_plugins(builder, instance); !registered) {
        std::fprintf(stderr, "Failed to setup app: %s\n", registered.error().chain().c_str());
        return 101;
    }
    builder.manage(std::make_shared<orlavinth::accounts::AuthState>());
    builder.invoke_handler([](const orlavinth::platform::AppHandle& app, orlavinth::platform::Invocation& inv) {
        return orlavinth::platform::commands::dispatch(orlavinth::cmd::application_commands(), app, inv);
    });
    builder.setup(orlavinth::shell::setup_hook);
    const orlavinth::platform::AppConfig context = orlavinth::shell::create_generated_context();
    const int code = builder.run(context);
    // Nothing the application started outlives it.
    orlavinth::process::kill_all_children(orlavinth::process::AfterKillAll::refuse_spawn);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    orlavinth::engines::ensure_passive_engine_threads(argv);
    // A model's validation child: nothing of the application may start in it.
    if (orlavinth::engines::is_validation_run(argc, argv)) return orlavinth::engines::run_validation(argc, argv);
    // Started by a crashed instance: nothing else of the application runs here.
    if (orlavinth::shell::is_crash_reporter_process()) return orlavinth::shell::run_crash_reporter(argc, argv);
    std::vector<std::string> args(argv, argv + argc);
    auto instance = orlavinth::shell::claim_single_instance(args);
    if (!instance) {
        // Better two instances than none.
        std::fprintf(stderr, "single instance: %s\n", instance.error().chain().c_str());
    } else if (!*instance) {
        return 0;  // handed to the running instance
    }
    const int code = build_and_run_app(std::move(args), instance ? std::move(*instance) : nullptr);
    // Async commands and other work of ours may still run: they are told to stop and given a moment, and static
    // destructors run only once none is left.
    orlavinth::runtime::exit_process(code, std::chrono::seconds(3));
}
