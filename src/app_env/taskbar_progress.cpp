/*
 * Reports progress to listeners and the task bar, and builds the handlers that stop long work. An
 * update passes the window check, then the event, then the task bar, and a failure at one step
 * ends it there. The handlers reuse the same function with no value to clear the indicator.
 */
#include "app_env/taskbar_progress.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <fmt/core.h>

#include "base/logging.hpp"
#include "platform/event_send.hpp"
#include "platform/taskbar.hpp"

namespace orlavinth::app_env {
namespace {

constexpr const char* k_ui_target = "orlavinth::cmd::ui";

// Truncated toward zero; negative values give 0 and values beyond the range its largest value.
std::uint64_t whole_percent(double value) {
    constexpr double beyond = 18446744073709551616.0;  // 2^64
    // Written as a negation so that NaN, which fails each comparison, also gives 0; 42.9 gives 42.
    if (!(value > 0.0)) return 0;
    if (value >= beyond) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

}  // namespace

Result<void> set_main_window_progress(const platform::AppHandle& app, std::optional<double> value) {
    if (!app.events().has_window("main")) return Error("get window");
    const auto taskbar = platform::taskbar_progress(app);
    if (!value) return taskbar->set_progress({platform::ProgressState::none, 0});

    const double x = *value;
    logging::debug(k_ui_target, fmt::format("set_progress_bar {}", x));
    if (auto sent = platform::emit_json_event(app, "transcribe_progress", platform::finite_or_null(x)); !sent)
        return sent;
    if (x > 1.0) return taskbar->set_progress({std::nullopt, whole_percent(x)});
    return {};
}

platform::EventHandler on_abort_transcribe(const platform::AppHandle& app, AbortFlag flag) {
    return [app, flag = std::move(flag)](const std::string&) {
        (void)set_main_window_progress(app, std::nullopt);
        // Raised whatever the clearing above returned, so a task-bar failure cannot keep the work
        // running.
        flag->store(true);
    };
}

platform::EventHandler on_abort_download(const platform::AppHandle& app, AbortFlag flag) {
    return [app, flag = std::move(flag)](const std::string&) {
        logging::log_error(set_main_window_progress(app, std::nullopt));
        flag->store(true);
    };
}

}  // namespace orlavinth::app_env
