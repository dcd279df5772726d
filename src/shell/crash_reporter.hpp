// The crash reporter: this executable started again by the crash handler of a crashed instance. It opens the
// pre-filled crash e-mail and shows the crash dialog, then ends. main() checks for it before anything else.
#pragma once

namespace orlavinth::shell {

// Whether this process was started as the reporter.
bool is_crash_reporter_process();

// argv: the program, then the crashed instance's log file. Returns the exit code.
int run_crash_reporter(int argc, char** argv);

}  // namespace orlavinth::shell
