// Waiting on the main thread without stopping its event processing.
#pragma once

#include <chrono>

namespace orlavinth::platform {

// Runs the main loop's event processing until `duration` has passed, so that windows, clipboard requests and
// other callbacks are still served meanwhile; on a thread that cannot run the main loop it just sleeps.
// Callbacks run inside this call: callers guard against being re-entered.
void wait_handling_events(std::chrono::milliseconds duration);

}  // namespace orlavinth::platform
