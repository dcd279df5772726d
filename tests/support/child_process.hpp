// Runs a program as a child process and collects how it ended and everything it wrote.
// For tests whose subject may crash, call exit() or hang: the test process itself survives.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace orlavinth::test {

struct ChildOptions {
    // "NAME=value" entries added to (or replacing those in) the test's own environment.
    std::vector<std::string> env;
    // Zero means wait for ever. On expiry the child gets SIGKILL and `timed_out` is set.
    std::chrono::milliseconds timeout{0};
};

struct ChildResult {
    bool exited = false;  // ended through exit(); `exit_code` is valid
    int exit_code = -1;
    bool signaled = false;  // killed by a signal; `signal` is valid
    int signal = 0;
    bool timed_out = false;
    std::string out;  // all of stdout
    std::string err;  // all of stderr

    bool succeeded() const { return exited && exit_code == 0; }
    // "exit 0", "signal 11 (Segmentation fault)", for failure messages.
    std::string describe() const;
};

// argv[0] is the program, looked up on PATH when it has no "/". stdin is /dev/null; stdout and stderr are drained
// concurrently, so a chatty child never blocks on a full pipe. Throws std::runtime_error if it cannot start.
ChildResult run_child(const std::vector<std::string>& argv, const ChildOptions& options = {});

}  // namespace orlavinth::test
