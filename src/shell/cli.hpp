// Command-line mode: started with arguments, the application runs nolt with them, passes its output on and
// ends with nolt's exit code.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "platform/app_handle.hpp"

namespace orlavinth::shell {

// What command-line mode runs.
struct CliNoltCommand {
    std::filesystem::path program;
    std::vector<std::string> args;                 // the application's arguments without its own name
    std::optional<std::filesystem::path> ffmpeg;   // given as NOLT_FFMPEG_PATH when present
    std::optional<std::filesystem::path> diarize;  // given as NOLT_DIARIZE_PATH when present
};

// Runs `command` in this process's working folder and environment until it ends, its standard output passed
// on line by line to `out_fd` and its standard error to `err_fd` (LineRelay). Returns the code to end with:
// nolt's exit code, or 128 + the number of the signal that ended it. Blocks.
Result<int> run_cli_nolt(const CliNoltCommand& command, int out_fd, int err_fd);

// The body of command-line mode, run as a task and never awaited: finds nolt and its companions, runs it with
// the application's arguments on the application's standard streams and then asks the application to exit with
// its code. When nolt cannot be found, started or waited for, the error is logged and the application keeps
// running. Blocks its worker while nolt runs.
void run_cli(const platform::AppHandle& app);

}  // namespace orlavinth::shell
