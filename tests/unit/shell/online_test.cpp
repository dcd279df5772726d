// is_online against listeners and closed ports on the loopback interface, never a public address.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/process.hpp"
#include "support/invoke.hpp"

namespace orlavinth::test {
namespace {

using platform::Json;

// A TCP socket bound to a free loopback port; listening or, without listen(), a port that refuses connections.
class LoopbackPort {
public:
    enum class Mode { listening, closed };

    // A failed step leaves `m_fd` invalid instead of throwing, so a test checks `ok()` before it
    // uses the port. The port field stays zero in the zeroed address, which asks the kernel to
    // pick a free one.
    explicit LoopbackPort(Mode mode, int family = AF_INET) : m_family(family) {
        m_fd.reset(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!m_fd.valid()) return;
        sockaddr_storage address{};
        socklen_t size = 0;
        if (family == AF_INET) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            size = sizeof(sockaddr_in);
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            v6->sin6_addr = in6addr_loopback;
            size = sizeof(sockaddr_in6);
        }
        // `getsockname` overwrites `address` with the bound address, and that is how the chosen
        // port becomes known. `size` goes in as the buffer length and comes back as the length
        // used.
        if (::bind(m_fd.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(m_fd.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            m_fd.reset();
            return;
        }
        m_port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                         : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
        // A bound socket that does not listen holds the port, and the kernel refuses connections to it.
        if (mode == Mode::listening && ::listen(m_fd.get(), 16) != 0) m_fd.reset();
    }

    bool ok() const { return m_fd.valid(); }
    std::string address() const {
        // The brackets keep the colons of the IPv6 address apart from the colon before the port.
        return (m_family == AF_INET ? std::string("127.0.0.1") : std::string("[::1]")) + ":" + std::to_string(m_port);
    }

private:
    int m_family;
    process::UniqueFd m_fd;
    std::uint16_t m_port = 0;
};

class IsOnlineTest : public ::testing::Test {
protected:
    // The probe list goes through the environment, so it has to be set before the command runs.
    // Without a value the "timeout" key is left out altogether, which lets the command's default
    // apply.
    bool is_online(const std::string& probes, std::optional<std::uint64_t> timeout) {
        ::setenv("ORLAVINTH_ONLINE_PROBES", probes.c_str(), 1);
        Json args = Json::object();
        if (timeout) args["timeout"] = *timeout;
        const Answer reply = m_app.call("is_online", args);
        // Being offline is an answer and not an error: the reply must be ok even when its value is
        // false.
        EXPECT_TRUE(reply.ok) << reply.value;
        return reply.value == Json(true);
    }
    // The environment belongs to the whole process, so the list would otherwise leak into later
    // tests.
    void TearDown() override { ::unsetenv("ORLAVINTH_ONLINE_PROBES"); }

    Invoker m_app;
};

TEST_F(IsOnlineTest, TrueWhenAnyProbeConnectsInTime) {
    // Nothing accepts connections here; the kernel completes them for a listening socket, and the
    // few made below fit its queue of 16. The three sockets stay open through the loop, so the
    // ports keep their roles.
    const LoopbackPort open(LoopbackPort::Mode::listening);
    const LoopbackPort closed(LoopbackPort::Mode::closed);
    const LoopbackPort closed_too(LoopbackPort::Mode::closed);
    ASSERT_TRUE(open.ok() && closed.ok() && closed_too.ok());
    struct Case {
        const char* name;
        std::string probes;
        std::optional<std::uint64_t> timeout;
        bool expected;
    };
    // The malformed entry in "one of four" must not spoil the working one after it. The
    // "localhost" case borrows the listener's port, so a false result comes from the name and not
    // from a dead port.
    const std::vector<Case> cases{
        {"a listener", open.address(), 5000, true},
        {"one of four", closed.address() + "," + closed_too.address() + ",not-an-address," + open.address(), 5000,
         true},
        {"the default time-out", open.address(), std::nullopt, true},
        {"refused only", closed.address() + "," + closed_too.address(), 5000, false},
        {"no time at all", open.address(), 0, false},
        {"names are not looked up", "localhost:" + open.address().substr(open.address().rfind(':') + 1), 5000, false},
        {"nothing to probe", "", 5000, false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_online(c.probes, c.timeout), c.expected) << c.name;
}

TEST_F(IsOnlineTest, ProbesIpv6Loopback) {
    const LoopbackPort open(LoopbackPort::Mode::listening, AF_INET6);
    if (!open.ok()) GTEST_SKIP() << "no IPv6 loopback here";
    EXPECT_TRUE(is_online(open.address(), 5000));
}

}  // namespace
}  // namespace orlavinth::test
