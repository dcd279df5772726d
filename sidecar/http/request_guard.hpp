// Refuses what a web page could send us: any request with an Origin header, or whose Host is not our own loopback
// address and port (DNS rebinding). The app's client sends neither.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace httplib {
struct Request;
}

namespace nolt {

class RequestGuard {
public:
    // `bound_host` is the address we listen on; 127.0.0.1, localhost and [::1] are always accepted.
    RequestGuard(const std::string& bound_host, std::uint16_t port);

    bool allows(const httplib::Request& req) const;

private:
    std::vector<std::string> m_hosts;  // lower-case "host:port"
};

}  // namespace nolt
