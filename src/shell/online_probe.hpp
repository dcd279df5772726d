// Whether the internet can be reached: TCP connections attempted to a few fixed addresses at the same time.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace orlavinth::shell {

inline constexpr std::chrono::milliseconds k_online_probe_timeout{2000};

// The addresses of the setting ORLAVINTH_ONLINE_PROBES, "host:port" separated by commas, in their order.
std::vector<std::string> online_probe_addresses();

// True when a TCP connection to at least one of `addresses` is established before `timeout` has passed since
// the start. All are attempted at once, with numeric addresses only ("1.1.1.1:80", "[::1]:53"; no name lookup),
// and all are waited for, so the answer comes after the slowest; a connection is closed at once without sending
// anything. An address that does not parse is a failed probe. Any thread; blocks for at most `timeout`.
bool any_reachable(const std::vector<std::string>& addresses, std::chrono::milliseconds timeout);

}  // namespace orlavinth::shell
