// The crash-reporting facility: fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) and std::terminate. At a
// crash only async-signal-safe work runs: a prepared line goes to standard error and to the log file, a prepared
// reporter process is started, and the signal then takes its default course, ending the process.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orlavinth::platform {

// The reporter runs the same executable as this process.
struct CrashReporterCommand {
    std::vector<std::string> argv;         // argv[0] is only the name it is given
    std::vector<std::string> environment;  // its whole environment, "NAME=value" entries
};

struct CrashHandlerSetup {
    std::string target;          // the log target of the crash lines
    std::string message_prefix;  // the signal number follows it
    int log_fd = -1;             // the open log file; -1: standard error only
    std::optional<CrashReporterCommand> reporter;
};

// Installs the signal handlers (on an alternate stack: the calling thread's is set up here, every thread
// started through threads::start gets its own) and the terminate handler, which
// writes the exception's message and aborts. The first call wins; later calls change nothing and return false.
// Main thread.
bool install_crash_handler(CrashHandlerSetup setup);

}  // namespace orlavinth::platform
