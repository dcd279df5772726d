/*
 * Builds the accepted Host values once, in lower case and with the port, then compares by exact
 * match, so a Host without its port is refused.
 */
#include "http/request_guard.hpp"

#include <httplib.h>

#include <algorithm>

#include "base/ascii_text.hpp"

namespace nolt {

RequestGuard::RequestGuard(const std::string& bound_host, std::uint16_t port) {
    const std::string suffix = ":" + std::to_string(port);
    std::vector<std::string> hosts{"127.0.0.1", "localhost", "[::1]"};
    // An IPv6 address needs brackets before the port: ::1 on port 8080 becomes [::1]:8080.
    hosts.push_back(bound_host.find(':') != std::string::npos ? "[" + bound_host + "]" : bound_host);
    for (const std::string& h : hosts) m_hosts.push_back(orlavinth::ascii_lowercase(h) + suffix);
}

bool RequestGuard::allows(const httplib::Request& req) const {
    if (req.has_header("Origin")) return false;
    if (req.get_header_value_count("Host") != 1) return false;
    const std::string host = orlavinth::ascii_lowercase(req.get_header_value("Host"));
    return std::find(m_hosts.begin(), m_hosts.end(), host) != m_hosts.end();
}

}  // namespace nolt
