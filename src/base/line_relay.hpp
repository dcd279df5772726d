// Passing a child's output on line by line, bytes unchanged except for line ends.
#pragma once

#include <string>
#include <string_view>

namespace orlavinth {

// Cuts a byte stream into lines and writes each to a file descriptor whole, followed by "\n": a line ends at
// "\n", and a "\r" before it is dropped. Bytes need not be UTF-8. A last line without "\n" is written by
// finish(). When the descriptor cannot be written (a closed pipe), the rest is read and dropped, so the writer
// on the other side never blocks or dies of SIGPIPE. One thread at a time.
class LineRelay {
public:
    explicit LineRelay(int fd) : m_fd(fd) {}

    void feed(std::string_view bytes);
    void finish();

private:
    void write_line(std::string_view line);
    void write_bytes(std::string_view bytes);

    int m_fd;
    bool m_broken = false;
    std::string m_pending;  // the start of a line whose "\n" has not come yet
};

// Very long lines are passed on in pieces of this size rather than held whole.
inline constexpr std::size_t k_relay_hold_bytes = std::size_t{1} << 20;

}  // namespace orlavinth
