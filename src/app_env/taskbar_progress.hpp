// Progress of long work on the main window's task-bar entry and as `transcribe_progress` events, and the
// listeners that stop such work.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "base/error.hpp"
#include "platform/abort_on_event.hpp"
#include "platform/app_handle.hpp"

namespace orlavinth::app_env {

// With a value (a percentage): emits `transcribe_progress` with it (null when not finite) to every window and to
// the core's listeners, and only when it is above 1 shows it, truncated to a whole percentage, on the task bar.
// Without one: clears the task-bar indicator and emits nothing. Fails with "get window" when there is no window
// "main" (then nothing happens), else with the event channel's or the task bar's error. Any thread.
Result<void> set_main_window_progress(const platform::AppHandle& app, std::optional<double> value);

using platform::AbortFlag;

// The listener of `abort_transcribe` for one transcription: clears the task-bar progress (a failure is dropped)
// and raises `flag`. The listener of an AbortOnEvent on "abort_transcribe".
platform::EventHandler on_abort_transcribe(const platform::AppHandle& app, AbortFlag flag);

// The listener of `abort_download` for one download: clears the task-bar progress (a failure is logged with
// log_error) and raises `flag`. The listener of an AbortOnEvent on "abort_download".
platform::EventHandler on_abort_download(const platform::AppHandle& app, AbortFlag flag);

}  // namespace orlavinth::app_env
