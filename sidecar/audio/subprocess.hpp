// A child program started from an argv vector (never a shell string) with stdin from /dev/null, stdout and stderr
// on pipes, chosen descriptors passed on, signal mask and SIGPIPE reset to defaults. Destroying a Subprocess that
// has not been waited for kills and reaps it. One thread at a time.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "result.hpp"
#include "unique_fd.hpp"

namespace nolt {

struct InheritedFd {
    int parent_fd;
    int child_fd;  // the number the child sees it under
};

struct SpawnSpec {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::vector<InheritedFd> inherited;
};

class Subprocess {
public:
    static Result<Subprocess> spawn(const SpawnSpec& spec);

    Subprocess(Subprocess&& other) noexcept;
    Subprocess& operator=(Subprocess&& other) = delete;
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;
    ~Subprocess();

    int stdout_fd() const { return m_out.get(); }
    int stderr_fd() const { return m_err.get(); }
    void close_stdout() { m_out.reset(); }
    void close_stderr() { m_err.reset(); }

    // Blocks until the child ends; its exit code, or 128 + the signal that ended it.
    int wait();
    void kill();

private:
    Subprocess(pid_t pid, UniqueFd out, UniqueFd err) : m_pid(pid), m_out(std::move(out)), m_err(std::move(err)) {}

    pid_t m_pid = -1;
    UniqueFd m_out;
    UniqueFd m_err;
};

}  // namespace nolt
