// A request's abort flag, also raised by the server-wide one (shutdown). Read by whisper's abort callback on the
// inference thread, set from the response writer or the shutdown path. Any thread.
#pragma once

#include <atomic>

namespace nolt {

class AbortSignal {
public:
    explicit AbortSignal(const std::atomic<bool>* server_stopping = nullptr) : m_server(server_stopping) {}

    void raise() { m_raised.store(true); }
    bool raised() const { return m_raised.load() || (m_server != nullptr && m_server->load()); }

private:
    std::atomic<bool> m_raised{false};
    const std::atomic<bool>* m_server;
};

}  // namespace nolt
