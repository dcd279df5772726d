// Child processes: spawned from an argv vector with every other descriptor closed, their output drained while
// they run, and killed and reaped when their owner goes away or the application exits.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/unique_fd.hpp"

namespace orlavinth::process {

// How a child ended: its exit code, or the signal that ended it.
class ExitStatus {
public:
    enum class CoreDump { none, dumped };

    static ExitStatus exited(int code) { return ExitStatus(Kind::exited, code, CoreDump::none); }
    static ExitStatus signaled(int signal, CoreDump core = CoreDump::none) {
        return ExitStatus(Kind::signaled, signal, core);
    }

    bool success() const { return m_kind == Kind::exited && m_value == 0; }
    std::optional<int> code() const { return m_kind == Kind::exited ? std::optional(m_value) : std::nullopt; }
    std::optional<int> signal() const { return m_kind == Kind::signaled ? std::optional(m_value) : std::nullopt; }
    bool core_dumped() const { return m_core == CoreDump::dumped; }

    // "exit status: 1", "signal: 9 (SIGKILL)", "signal: 11 (SIGSEGV) (core dumped)".
    std::string describe() const;

    bool operator==(const ExitStatus&) const = default;

private:
    enum class Kind { exited, signaled };
    ExitStatus(Kind kind, int value, CoreDump core) : m_kind(kind), m_value(value), m_core(core) {}

    Kind m_kind;
    int m_value;
    CoreDump m_core;
};

// inherit: the child reads this process's own standard input.
enum class StdinMode { null, pipe, inherit };
enum class OutputMode { pipe, inherit, null };
enum class ProcessGroup { inherit, new_group };

// Receives child output on the child's reader thread (one per child, serving both streams in turn). Bytes are passed
// as they came: no UTF-8 is assumed.
using OutputCallback = std::function<void(std::string_view bytes)>;

// What happens to a piped output stream. Without a callback the caller takes the pipe (`Child::take_stdout`)
// and must drain it itself.
struct OutputSink {
    enum class Framing { lines, chunks };

    // One call per line, without its "\n" ("\r" is kept); a last line without "\n" is delivered at end of
    // stream. A line longer than `max_line_bytes` is split at that size.
    static OutputSink lines(OutputCallback callback) { return {Framing::lines, std::move(callback)}; }
    // One call per read, exactly the bytes read.
    static OutputSink chunks(OutputCallback callback) { return {Framing::chunks, std::move(callback)}; }

    Framing framing = Framing::lines;
    OutputCallback callback;
};

inline constexpr std::size_t max_line_bytes = 1 << 20;

struct EnvVar {
    std::string name;
    std::optional<std::string> value;  // nullopt removes the variable from the child's environment
};

// A descriptor of this process handed to the child under the number `child_fd` (3 and up).
struct PassedFd {
    int parent_fd;
    int child_fd;
};

struct SpawnOptions {
    std::optional<std::filesystem::path> working_dir;
    // Applied over this process's environment as it is at spawn time (do not setenv() on other threads meanwhile).
    std::vector<EnvVar> env;
    StdinMode stdin_mode = StdinMode::null;
    OutputMode stdout_mode = OutputMode::pipe;
    OutputMode stderr_mode = OutputMode::pipe;
    OutputSink stdout_sink;
    OutputSink stderr_sink;
    // A new group lets kill() reach the child's own children too.
    ProcessGroup group = ProcessGroup::inherit;
    // The only descriptors above standard error the child gets.
    std::vector<PassedFd> passed_fds;
};

inline SpawnOptions default_spawn_options() {
    return {};
}

enum class KillMode {
    immediate,  // SIGKILL
    graceful,   // SIGTERM, then SIGKILL when the child has not ended within the grace period
};

inline constexpr std::chrono::milliseconds default_kill_grace{5000};

class ChildState;

// Owns a running child. Move-only. Destroying it kills and reaps the child when it is still running.
// Any thread may call any member; wait() and kill() may run at the same time on different threads.
class Child {
public:
    // argv[0] without a "/" is looked up on PATH (the child's PATH when `options.env` sets one); a relative path
    // with a "/" is taken from this process's working folder, not the child's.
    static Result<Child> spawn(const std::vector<std::string>& argv, SpawnOptions options = default_spawn_options());

    Child(Child&&) noexcept;
    Child& operator=(Child&&) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t pid() const;

    // Writes all of `bytes` to the child's stdin (StdinMode::pipe). A child that has gone away gives an error,
    // never SIGPIPE.
    Result<void> write_stdin(std::string_view bytes);
    // Closes our end of the child's stdin so it sees end of input.
    void close_stdin();

    // The read end of a piped stream that has no callback; invalid if there is none or it was taken already.
    UniqueFd take_stdout();
    UniqueFd take_stderr();

    // Blocks until the child has ended and the callbacks have received all the output the child wrote.
    // Fails when an output callback threw (the rest of that stream was drained and dropped).
    Result<ExitStatus> wait();
    // The status when the child has ended (reaping it), nullopt while it runs.
    Result<std::optional<ExitStatus>> try_wait();
    // Ends the child (and its group with ProcessGroup::new_group) and reaps it; wait() then returns the status at
    // once. A child that already ended is only reaped.
    void kill(KillMode mode = KillMode::immediate, std::chrono::milliseconds grace = default_kill_grace);

private:
    explicit Child(std::shared_ptr<ChildState> state);
    std::shared_ptr<ChildState> m_state;
};

struct Captured {
    ExitStatus status;
    std::string out;
    std::string err;
};

// Runs a child to the end with stdin from /dev/null, collecting both streams while it runs.
// Stream modes and sinks in `options` are overridden.
Result<Captured> run_and_capture(const std::vector<std::string>& argv, SpawnOptions options = default_spawn_options());

enum class AfterKillAll { allow_spawn, refuse_spawn };

// Kills and reaps every live child of this process that a Child owns. At application exit pass refuse_spawn so
// that a worker racing the shutdown cannot start a new one. Any thread.
void kill_all_children(AfterKillAll after);

// Pids of the children currently registered (spawned and not yet reaped).
std::vector<pid_t> live_children();

// The first regular, executable file called `name` in the folders of `path_list` (":"-separated; empty entries
// are skipped rather than meaning the current folder). The default list is this process's PATH.
std::optional<std::filesystem::path> find_in_path(std::string_view name);
std::optional<std::filesystem::path> find_in_path(std::string_view name, std::string_view path_list);

}  // namespace orlavinth::process
