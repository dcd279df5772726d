#include "base/line_relay.hpp"

#include "base/pipe_write.hpp"

namespace orlavinth {
void LineRelay::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            m_pending.append(bytes);
            break;
        }
        if (m_pending.empty()) {
            write_line(bytes.substr(0, end));
        } else {
            m_pending.append(bytes.substr(0, end));
            write_line(m_pending);
            m_pending.clear();
        }
        bytes.remove_prefix(end + 1);
    }
    // A line without end is passed on in pieces; a "\r" is held back, as it may belong to the line end.
    if (m_pending.size() >= k_relay_hold_bytes) {
        const std::size_t keep = m_pending.back() == '\r' ? 1 : 0;
        write_bytes(std::string_view(m_pending).substr(0, m_pending.size() - keep));
        m_pending.erase(0, m_pending.size() - keep);
    }
}

void LineRelay::finish() {
    if (m_pending.empty()) return;
    // Without its "\n" a last "\r" is not a line end: it stays.
    m_pending.push_back('\n');
    write_bytes(m_pending);
    m_pending.clear();
}

void LineRelay::write_line(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string whole;
    whole.reserve(line.size() + 1);
    whole.append(line).push_back('\n');
    write_bytes(whole);
}

void LineRelay::write_bytes(std::string_view bytes) {
    if (m_broken) return;
    if (write_all_without_sigpipe(m_fd, bytes) != 0) m_broken = true;
}

}  // namespace orlavinth
