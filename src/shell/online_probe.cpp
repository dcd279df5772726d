/*
 * Tests reachability by starting a non-blocking connect per address and polling the pending
 * sockets together against one deadline. Starting a probe either settles it at once or leaves an
 * open descriptor; the loop in any_reachable collects the open ones, reads how each ended and
 * closes it. Nothing is shared between calls, and the descriptors close themselves on every way
 * out.
 */
#include "shell/online_probe.hpp"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <optional>

#include "app_env/settings.hpp"
#include "base/process.hpp"

namespace orlavinth::shell {
namespace {

using process::UniqueFd;
using SteadyClock = std::chrono::steady_clock;

struct AddrInfoDeleter {
    void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};

// A connection attempt under way; an invalid fd means it has ended.
struct Probe {
    UniqueFd fd;
    bool connected = false;
};

// "host:port" with a numeric host, brackets around an IPv6 one.
std::optional<std::unique_ptr<addrinfo, AddrInfoDeleter>> parse_address(const std::string& text) {
    // The last colon splits off the port, since an IPv6 host has colons of its own: "[::1]:53"
    // splits at index 5 into "[::1]" and "53".
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    // getaddrinfo takes an IPv6 address without brackets, so "[::1]" becomes "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the list could hold an entry for each type, and start_probe uses only
    // the first.
    hints.ai_socktype = SOCK_STREAM;
    // A host name fails here instead of starting a name lookup, which would block outside the
    // deadline.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) return std::nullopt;
    return std::unique_ptr<addrinfo, AddrInfoDeleter>(found);
}

// Returns one of three states: no descriptor and not connected (failed), no descriptor but
// connected (finished at once), or an open descriptor whose outcome any_reachable must still
// collect.
Probe start_probe(const std::string& address, bool in_time) {
    Probe probe;
    const auto info = parse_address(address);
    if (!info) return probe;
    const addrinfo* target = info->get();
    UniqueFd fd(::socket(target->ai_family, target->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, target->ai_protocol));
    if (!fd.valid()) return probe;
    if (::connect(fd.get(), target->ai_addr, target->ai_addrlen) == 0) {
        probe.connected = in_time;
    } else if (errno == EINPROGRESS) {
        probe.fd = std::move(fd);
    }
    return probe;
}

// A very large timeout would overflow start + timeout, so it becomes the latest time point. A
// negative one counts as 0; the deadline then equals the start and no probe can be in time.
SteadyClock::time_point deadline_after(SteadyClock::time_point start, std::chrono::milliseconds timeout) {
    const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::time_point::max() - start);
    if (timeout >= room) return SteadyClock::time_point::max();
    return start + std::max(timeout, std::chrono::milliseconds(0));
}

int poll_millis(SteadyClock::duration left) {
    // Rounded up: a poll that wakes a little early only loops once more.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // poll takes an int, so a longer wait is cut to INT_MAX and the caller's loop polls again. The
    // value must not be negative, which poll takes as waiting forever; the caller leaves the loop
    // first.
    return static_cast<int>(std::min<long long>(ms, INT_MAX));
}

}  // namespace

std::vector<std::string> online_probe_addresses() {
    std::vector<std::string> addresses;
    const std::string setting = app_env::read_setting("ORLAVINTH_ONLINE_PROBES");
    std::size_t begin = 0;
    while (begin <= setting.size()) {
        const std::size_t comma = std::min(setting.find(',', begin), setting.size());
        std::string item = setting.substr(begin, comma - begin);
        item.erase(0, item.find_first_not_of(" \t"));
        // For an item of blanks only, the line above has already emptied it; npos + 1 is then 0,
        // and erasing from 0 is valid.
        item.erase(item.find_last_not_of(" \t") + 1);
        if (!item.empty()) addresses.push_back(std::move(item));
        begin = comma + 1;
    }
    return addresses;
}

bool any_reachable(const std::vector<std::string>& addresses, std::chrono::milliseconds timeout) {
    const auto start = SteadyClock::now();
    const auto deadline = deadline_after(start, timeout);
    std::vector<Probe> probes;
    probes.reserve(addresses.size());
    for (const std::string& address : addresses) probes.push_back(start_probe(address, SteadyClock::now() < deadline));

    for (;;) {
        std::vector<pollfd> waiting;
        // These pointers into probes stay valid because the vector no longer grows. Both lists are
        // rebuilt each round with matching indexes, leaving out the probes that have ended.
        std::vector<Probe*> owners;
        for (Probe& probe : probes) {
            if (!probe.fd.valid()) continue;
            waiting.push_back({probe.fd.get(), POLLOUT, 0});
            owners.push_back(&probe);
        }
        const auto now = SteadyClock::now();
        if (waiting.empty() || now >= deadline) break;
        const int ready = ::poll(waiting.data(), waiting.size(), poll_millis(deadline - now));
        // After an interrupting signal the loop goes round again with the remaining time worked
        // out anew; another error ends the wait with the results so far.
        if (ready < 0 && errno != EINTR) break;
        const bool in_time = SteadyClock::now() < deadline;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            if (waiting[i].revents == 0) continue;
            int error = 0;
            socklen_t size = sizeof error;
            // An event only says that the attempt has ended. SO_ERROR tells how: 0 means
            // connected, while a refused connection gives its error code.
            const bool established =
                ::getsockopt(waiting[i].fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
            owners[i]->connected = established && in_time;
            // Closing the descriptor also marks the probe as ended, so the next round skips it.
            owners[i]->fd.reset();
        }
    }
    return std::any_of(probes.begin(), probes.end(), [](const Probe& p) { return p.connected; });
}

}  // namespace orlavinth::shell
