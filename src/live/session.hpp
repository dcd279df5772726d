// Live sessions: the start that opens the capture sources and installs the session, the stop that signals it,
// and the session itself (level meter, chunk loop or streaming path, the end that saves the session audio).
#pragma once

#include "base/command_error.hpp"
#include "live/live_state.hpp"
#include "live/options.hpp"
#include "platform/app_handle.hpp"
#include "sidecar_client/nolt_state.hpp"

namespace orlavinth::live {

// Replies null once capture runs, or a CommandError. Only one session is active at a time: of two starts that
// overlap, one wins and the other gets `already_active` without opening a device. Blocks briefly (device
// opening); a task thread.
CodedResult start_live_transcription(const platform::AppHandle& app, const LiveRequest& request,
                                     sidecar_client::NoltState& nolt, live::LiveState& live);

// Signals the running session to end and replies at once; `not_active` without one. Any thread.
CodedResult stop_live_transcription(live::LiveState& live);

}  // namespace orlavinth::live
