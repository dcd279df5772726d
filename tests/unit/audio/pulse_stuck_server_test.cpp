// The PulseAudio device layer against a server that accepts connections and never answers: the device list,
// asked for on the main thread, must give up after one connection and one time limit.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "base/unique_fd.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::cmd::audio {
namespace {

// Listens on a Unix socket, counts the connections and keeps them open without a word.
class StuckServer {
public:
    explicit StuckServer(const std::filesystem::path& path) {
        m_listener = process::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
        m_ready = m_listener.valid() &&
                  ::bind(m_listener.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0 &&  // NOLINT
                  ::listen(m_listener.get(), 16) == 0;
        if (m_ready) m_thread = std::thread([this] { serve(); });
    }
    ~StuckServer() {
        m_stop.store(true);
        if (m_thread.joinable()) m_thread.join();
    }
    StuckServer(const StuckServer&) = delete;
    StuckServer& operator=(const StuckServer&) = delete;

    bool ready() const { return m_ready; }
    int connections() const { return m_connections.load(); }

private:
    void serve() {
        std::vector<process::UniqueFd> held;
        while (!m_stop.load()) {
            pollfd p{m_listener.get(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            process::UniqueFd client(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client.valid()) continue;
            held.push_back(std::move(client));
            m_connections.fetch_add(1);
        }
    }

    process::UniqueFd m_listener;
    bool m_ready = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

TEST(PulseStuckServer, TheDeviceListMakesOneConnectionAndFails) {
    test::TempDir dir;
    const std::filesystem::path socket = dir / "native";
    StuckServer server(socket);
    ASSERT_TRUE(server.ready());
    const char* old = std::getenv("PULSE_SERVER");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("PULSE_SERVER", ("unix:" + socket.string()).c_str(), 1);

    test::Invoker app;  // no managed device layer: the PulseAudio one serves
    const test::Answer reply = app.call("get_audio_devices", Json::object());

    if (old != nullptr) {
        ::setenv("PULSE_SERVER", saved.c_str(), 1);
    } else {
        ::unsetenv("PULSE_SERVER");
    }
    EXPECT_FALSE(reply.ok) << reply.value.dump();
    EXPECT_NE(reply.value.dump().find("Timeout"), std::string::npos) << reply.value.dump();
    EXPECT_EQ(server.connections(), 1);
}

}  // namespace
}  // namespace orlavinth::cmd::audio
