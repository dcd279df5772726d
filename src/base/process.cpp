/*
 * Starts child processes, carries their input and output through pipes, and ends and reaps them.
 * Spawning plans the child's descriptors, starts it and registers its shared state, all before a
 * reader thread begins passing output to the callbacks. Waiting goes in a fixed order: see the
 * exit, join the reader, reap, unregister. Until the reap the process id stays reserved, which is
 * what makes signalling by id sound. The registry holds weak references, so that all live children
 * can be ended at once while each Child remains the owner.
 */
#include "base/process.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/pipe_write.hpp"
#include "base/threads.hpp"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace orlavinth::process {

namespace {

// Through syscall(): glibc 2.36's <sys/pidfd.h> lacks C++ linkage guards.
int open_pidfd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U));
}
int pidfd_signal(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0U));
}

std::string errno_text(int err) {
    return std::generic_category().message(err);
}

// Pipe ends at 0-2 would be clobbered by the child's own dup2 calls, so keep ours above them.
Result<UniqueFd> above_stdio(UniqueFd fd) {
    if (fd.get() > 2) return fd;
    // Returns the lowest free number from 3 up, again close-on-exec; the original is closed when
    // `fd` goes out of scope.
    int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return Error(fmt::format("fcntl: {}", errno_text(errno)));
    return UniqueFd(moved);
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Result<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return Error(fmt::format("pipe2: {}", errno_text(errno)));
    // Both ends get an owner before anything else can fail, so an error in moving one closes both.
    UniqueFd r(fds[0]);
    UniqueFd w(fds[1]);
    auto rr = ORL_TRY(above_stdio(std::move(r)));
    auto ww = ORL_TRY(above_stdio(std::move(w)));
    return Pipe{std::move(rr), std::move(ww)};
}

// Blocks until the process behind `pidfd` has ended (or `timeout_ms` passed; -1 waits for ever).
bool wait_exited(int pidfd, int timeout_ms) {
    // A pidfd becomes readable when its process ends. Polling it does not reap, so the exit status
    // is still there for waitid.
    pollfd p{pidfd, POLLIN, 0};
    for (;;) {
        int n = ::poll(&p, 1, timeout_ms);
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return true;  // a broken pidfd must not block the caller for ever
    }
}

// One piped output stream as the reader thread sees it.
class StreamReader {
public:
    StreamReader(UniqueFd fd, OutputSink sink) : m_fd(std::move(fd)), m_sink(std::move(sink)) {}

    int fd() const { return m_fd.get(); }
    bool open() const { return m_fd.valid(); }
    const std::optional<std::string>& failure() const { return m_failure; }

    // In line framing, pieces are joined across calls: "ab" and then "c\nd" delivers "abc" and
    // keeps "d" until more data or finish() comes. The newline is not passed on, but a "\r" before
    // it is.
    void feed(std::string_view data) {
        if (m_sink.framing == OutputSink::Framing::chunks) {
            deliver(data);
            return;
        }
        while (!data.empty()) {
            // A full m_pending is flushed at once, so there is room for at least one byte here.
            // Looking for the newline only within that room cuts a longer line into pieces of
            // max_line_bytes.
            std::size_t room = max_line_bytes - m_pending.size();
            std::size_t nl = data.substr(0, room).find('\n');
            if (nl == std::string_view::npos) {
                std::size_t take = std::min(room, data.size());
                m_pending.append(data.substr(0, take));
                data.remove_prefix(take);
                if (m_pending.size() == max_line_bytes) flush_pending();
                continue;
            }
            if (m_pending.empty()) {
                // A line that lies wholly in this buffer is delivered from it without a copy.
                deliver(data.substr(0, nl));
            } else {
                m_pending.append(data.substr(0, nl));
                flush_pending();
            }
            data.remove_prefix(nl + 1);
        }
    }

    // Delivers a last line that had no newline, then closes the descriptor, after which open() is
    // false and the loops pass over this stream.
    void finish() {
        if (!m_pending.empty()) flush_pending();
        m_fd.reset();
    }

private:
    void flush_pending() {
        deliver(m_pending);
        m_pending.clear();
    }

    // A callback that throws gets nothing more, but the stream is still drained so the child never blocks.
    void deliver(std::string_view bytes) {
        if (m_failure) return;
        // This runs on the reader thread, where an escaping exception would end the whole process;
        // it is kept as text for wait() to report.
        try {
            m_sink.callback(bytes);
        } catch (const std::exception& e) {
            m_failure = e.what();
        } catch (...) {
            m_failure = "unknown exception";
        }
    }

    UniqueFd m_fd;
    OutputSink m_sink;
    // Stays empty in chunk framing, where data goes straight to the callback.
    std::string m_pending;
    std::optional<std::string> m_failure;
};

// Reads until the stream would block or ends; bounded so that a grandchild that keeps the pipe open and keeps
// writing cannot hold the reader.
void drain_remaining(StreamReader& s) {
    // Checked before each read, so the total can pass the limit by less than one buffer.
    constexpr std::size_t limit = 8 * max_line_bytes;
    int flags = ::fcntl(s.fd(), F_GETFL);
    // A grandchild may still hold the write end, and then a blocking read would wait for data or
    // an end that need not come.
    if (flags >= 0) ::fcntl(s.fd(), F_SETFL, flags | O_NONBLOCK);
    char buf[65536];
    std::size_t total = 0;
    while (total < limit) {
        ssize_t n = ::read(s.fd(), buf, sizeof buf);
        if (n > 0) {
            s.feed(std::string_view(buf, static_cast<std::size_t>(n)));
            total += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Nothing left to read, end of stream and a real error all stop the draining alike.
        break;
    }
    s.finish();
}

// Drains the child's piped streams on one thread until both end, or until the child has ended and what it
// wrote has been read.
std::optional<std::string> read_output(std::vector<StreamReader>& streams, const UniqueFd& pidfd) {
    char buf[65536];
    for (;;) {
        // Built anew each round, because streams drop out as they end.
        std::vector<pollfd> fds;
        for (auto& s : streams) {
            if (s.open()) fds.push_back({s.fd(), POLLIN, 0});
        }
        // Both streams have ended, though the child may still be running; waiting for its exit is
        // left to the caller.
        if (fds.empty()) break;
        // Placed last so that back() finds it below. It wakes the loop when the child exits, even
        // if a grandchild keeps a pipe open.
        fds.push_back({pidfd.get(), POLLIN, 0});
        int n = ::poll(fds.data(), fds.size(), -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (auto& s : streams) {
            if (!s.open()) continue;
            // Looked up by descriptor, since positions shift once a stream has closed.
            auto it = std::find_if(fds.begin(), fds.end(), [&](const pollfd& p) { return p.fd == s.fd(); });
            if (it == fds.end() || it->revents == 0) continue;
            // One read per stream and round, so a busy stdout cannot starve stderr. A hang-up also
            // sets revents, and read then returns 0 at the end of the data.
            ssize_t got = ::read(s.fd(), buf, sizeof buf);
            if (got > 0) {
                s.feed(std::string_view(buf, static_cast<std::size_t>(got)));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                s.finish();
            }
        }
        // Examined after this round's reads; what they left in the pipes is fetched by the
        // draining.
        if (fds.back().revents != 0) {
            // The child has ended: everything it wrote is already in the pipes.
            for (auto& s : streams) {
                if (s.open()) drain_remaining(s);
            }
            break;
        }
    }
    for (auto& s : streams) {
        if (s.open()) s.finish();
    }
    std::optional<std::string> failure;
    // If both callbacks failed, the first stream in the list is the one reported.
    for (auto& s : streams) {
        if (!failure && s.failure()) failure = s.failure();
    }
    return failure;
}

ExitStatus status_from(const siginfo_t& info) {
    switch (info.si_code) {
        case CLD_EXITED:
            return ExitStatus::exited(info.si_status);
        case CLD_DUMPED:
            return ExitStatus::signaled(info.si_status, ExitStatus::CoreDump::dumped);
        // WEXITED reports exits, kills and core dumps, so what remains here is a kill without a
        // dump. si_status holds the signal number then, and the exit code in the first case.
        default:
            return ExitStatus::signaled(info.si_status);
    }
}

// Starts from this process's environment and applies the changes in order, so the last change to a
// name wins. A change without a value removes the variable.
std::vector<std::string> child_environment(const std::vector<EnvVar>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
    for (const auto& change : changes) {
        // The "=" belongs to the prefix, so changing "PATH" leaves an entry such as "PATHEXT=..."
        // alone.
        std::string prefix = change.name + "=";
        std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(prefix); });
        if (change.value) env.push_back(prefix + *change.value);
    }
    return env;
}

std::string path_of(const std::vector<std::string>& env) {
    for (const auto& entry : env) {
        if (entry.starts_with("PATH=")) return entry.substr(5);
    }
    return {};
}

// A bare name is looked up on the PATH the child will get, so a changed PATH in the options also
// decides which program runs.
Result<std::filesystem::path> resolve_program(const std::string& program, const std::vector<std::string>& env) {
    if (program.find('/') != std::string::npos) {
        std::error_code ec;
        // Made absolute against this process's current directory, because the child may change to
        // its working directory before the program is executed.
        auto absolute = std::filesystem::absolute(program, ec);
        if (ec) return Error(fmt::format("cannot resolve {}: {}", program, ec.message()));
        return absolute;
    }
    auto found = find_in_path(program, path_of(env));
    if (!found) return Error(fmt::format("{} was not found on PATH", program));
    return *found;
}

// Owns posix_spawn's two records for the duration of one spawn.
class SpawnRecords {
public:
    SpawnRecords() {
        // Each result is remembered separately, so the destructor destroys just the records that
        // were initialised.
        m_actions_ok = ::posix_spawn_file_actions_init(&m_actions) == 0;
        m_attr_ok = ::posix_spawnattr_init(&m_attr) == 0;
    }
    ~SpawnRecords() {
        if (m_actions_ok) ::posix_spawn_file_actions_destroy(&m_actions);
        if (m_attr_ok) ::posix_spawnattr_destroy(&m_attr);
    }
    SpawnRecords(const SpawnRecords&) = delete;
    SpawnRecords& operator=(const SpawnRecords&) = delete;

    bool ok() const { return m_actions_ok && m_attr_ok; }
    posix_spawn_file_actions_t* actions() { return &m_actions; }
    posix_spawnattr_t* attr() { return &m_attr; }

private:
    posix_spawn_file_actions_t m_actions{};
    posix_spawnattr_t m_attr{};
    bool m_actions_ok = false;
    bool m_attr_ok = false;
};

}  // namespace

std::string ExitStatus::describe() const {
    if (m_kind == Kind::exited) return fmt::format("exit status: {}", m_value);
    // Gives the name without its prefix, as in "signal: 9 (SIGKILL)", and null for a number it
    // does not know, which is then printed alone.
    const char* abbrev = ::sigabbrev_np(m_value);
    std::string out =
        abbrev != nullptr ? fmt::format("signal: {} (SIG{})", m_value, abbrev) : fmt::format("signal: {}", m_value);
    if (core_dumped()) out += " (core dumped)";
    return out;
}

// Shared by the owning Child and the registry. The pidfd names exactly this process even after its pid is
// reused, so signals and waits can never reach a stranger.
class ChildState {
public:
    ChildState(pid_t pid, UniqueFd pidfd, ProcessGroup group) : m_pid(pid), m_pidfd(std::move(pidfd)), m_group(group) {}
    ~ChildState();
    ChildState(const ChildState&) = delete;
    ChildState& operator=(const ChildState&) = delete;

    pid_t pid() const { return m_pid; }
    int pidfd() const { return m_pidfd.get(); }

    void start_reader(std::vector<StreamReader> streams);
    void join_reader();
    std::optional<std::string> reader_failure() const { return m_reader_failure; }

    void send(int signal);
    ExitStatus reap_exited();
    Result<ExitStatus> wait();
    Result<std::optional<ExitStatus>> try_wait();
    void kill(KillMode mode, std::chrono::milliseconds grace);

    // Guards stdin_fd, so one thread cannot close it while another is still writing to it.
    std::mutex stdin_mutex;
    UniqueFd stdin_fd;
    // The two output ends are set only for a pipe without a callback; they wait here until the
    // owner takes them.
    UniqueFd stdout_fd;
    UniqueFd stderr_fd;

private:
    const pid_t m_pid;
    const UniqueFd m_pidfd;
    const ProcessGroup m_group;

    std::mutex m_mutex;  // guards m_status and signalling, so nothing is sent after the reap
    std::optional<ExitStatus> m_status;

    // Lets several threads wait for the same child: the second blocks until the first has joined,
    // then finds nothing left to join.
    std::mutex m_reader_mutex;
    std::thread m_reader;
    std::optional<std::string> m_reader_failure;  // written by the reader, read after join
};

namespace {

// Every child that a ChildState owns and that has not been reaped, so that exit can end them all.
struct Registry {
    std::mutex mutex;
    // Weak, so that being listed does not keep a state alive after its owner has let go.
    std::map<pid_t, std::weak_ptr<ChildState>> children;
    // Set by kill_all_children and read by spawn under the same mutex, so no child can slip in
    // between.
    bool refuse_spawn = false;
};

Registry& registry() {
    // Built on first use, and the language makes that initialisation safe between threads.
    static Registry r;
    return r;
}

void unregister(pid_t pid) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.children.erase(pid);
}

}  // namespace

ChildState::~ChildState() {
    bool reaped = false;
    {
        std::lock_guard lock(m_mutex);
        // Copied out so that the lock is released before kill(), which takes the same
        // non-recursive mutex.
        reaped = m_status.has_value();
    }
    if (!reaped) kill(KillMode::immediate, std::chrono::milliseconds(0));
    // The reader thread writes to this object, so it has to be finished before the members go
    // away.
    join_reader();
}

void ChildState::start_reader(std::vector<StreamReader> streams) {
    // The reader polls its own duplicate, which the thread's closure owns and closes.
    int copy = ::fcntl(m_pidfd.get(), F_DUPFD_CLOEXEC, 3);
    m_reader = threads::start("child output", [this, streams = std::move(streams), pidfd = UniqueFd(copy)]() mutable {
        m_reader_failure = read_output(streams, pidfd);
    });
}

void ChildState::join_reader() {
    std::lock_guard lock(m_reader_mutex);
    // A callback that waits for its own child must not join itself.
    if (m_reader.joinable() && m_reader.get_id() != std::this_thread::get_id()) m_reader.join();
}

void ChildState::send(int signal) {
    std::lock_guard lock(m_mutex);
    // After the reap the number may belong to another process group, so nothing may be sent any
    // more.
    if (m_status) return;
    // Until the reap the child is at least a zombie, so its pid (and group id) still name it.
    if (m_group == ProcessGroup::new_group) {
        ::kill(-m_pid, signal);
    } else {
        // Without a group of its own the child would share ours, so the signal goes to that one
        // process.
        pidfd_signal(m_pidfd.get(), signal);
    }
}

ExitStatus ChildState::reap_exited() {
    // The answer when the real status cannot be fetched: the child then counts as killed.
    ExitStatus status = ExitStatus::signaled(SIGKILL);
    {
        std::lock_guard lock(m_mutex);
        // Later callers get the stored status, since a process can be reaped only once.
        if (m_status) return *m_status;
        siginfo_t info{};
        int rc = 0;
        do {
            // Blocks until the child has exited; the callers see to it that the pidfd has reported
            // the end first, so m_mutex is not held for long.
            rc = ::waitid(P_PIDFD, static_cast<id_t>(m_pidfd.get()), &info, WEXITED);
        } while (rc != 0 && errno == EINTR);
        // ECHILD: someone else reaped it (SIGCHLD ignored, or a stray waitpid(-1)); it is gone either way.
        if (rc == 0) status = status_from(info);
        m_status = status;
    }
    // Done after m_mutex is released, so that lock and the registry's are not nested here.
    unregister(m_pid);
    return status;
}

Result<ExitStatus> ChildState::wait() {
    wait_exited(m_pidfd.get(), -1);
    // Joining before the return means that all output read has been handed to the callbacks by
    // then. The exception is a call from the callback itself, which cannot join its own thread.
    join_reader();
    ExitStatus status = reap_exited();
    // A failed callback takes precedence over the exit status, but the child has been reaped all
    // the same.
    if (m_reader_failure)
        return Error(fmt::format("reading the output of process {} failed: {}", m_pid, *m_reader_failure));
    return status;
}

Result<std::optional<ExitStatus>> ChildState::try_wait() {
    // A zero timeout only asks. An empty optional means still running; once the child has exited,
    // wait() still joins the reader, so this call can last until the callbacks are done.
    if (!wait_exited(m_pidfd.get(), 0)) return std::optional<ExitStatus>();
    auto status = ORL_TRY(wait());
    return std::optional<ExitStatus>(status);
}

// Graceful mode sends SIGTERM and allows `grace` for the exit. With 3000 ms and a child that ends
// after 200 ms, the call goes on to reap at once and sends no SIGKILL.
void ChildState::kill(KillMode mode, std::chrono::milliseconds grace) {
    if (mode == KillMode::graceful) {
        send(SIGTERM);
        if (wait_exited(m_pidfd.get(), static_cast<int>(grace.count()))) {
            (void)wait();
            return;
        }
    }
    // Does nothing if the child is already reaped, so killing a finished child is harmless and the
    // wait below returns the stored result.
    send(SIGKILL);
    (void)wait();
}

// --- Child ---

Child::Child(std::shared_ptr<ChildState> state) : m_state(std::move(state)) {}
// The source is left without a state, which its destructor checks for.
Child::Child(Child&&) noexcept = default;

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        // The child owned so far is ended and reaped before the new one takes its place.
        if (m_state) m_state->kill(KillMode::immediate, std::chrono::milliseconds(0));
        m_state = std::move(other.m_state);
    }
    return *this;
}

Child::~Child() {
    // Letting go of a Child ends its process; one that is to run to its end has to be waited for
    // first.
    if (m_state) m_state->kill(KillMode::immediate, std::chrono::milliseconds(0));
}

pid_t Child::pid() const {
    // Like the other calls that go through m_state, this needs a Child that has not been moved
    // from.
    return m_state->pid();
}

Result<void> Child::write_stdin(std::string_view bytes) {
    // Held for the whole write, so close_stdin() from another thread waits until the pipe has
    // taken everything or the write has failed.
    std::lock_guard lock(m_state->stdin_mutex);
    if (!m_state->stdin_fd.valid()) return Error("the child's stdin is not open");

    // A child that went away shows up as EPIPE, never as SIGPIPE.
    const int err = write_all_without_sigpipe(m_state->stdin_fd.get(), bytes);
    if (err != 0) return Error(fmt::format("writing to the stdin of process {}: {}", pid(), errno_text(err)));
    return {};
}

void Child::close_stdin() {
    std::lock_guard lock(m_state->stdin_mutex);
    // With the write end gone the child can see the end of its input; a later write_stdin()
    // returns an error.
    m_state->stdin_fd.reset();
}

UniqueFd Child::take_stdout() {
    // Ownership passes to the caller. There is a descriptor here only if stdout was piped without
    // a callback.
    return std::move(m_state->stdout_fd);
}
UniqueFd Child::take_stderr() {
    return std::move(m_state->stderr_fd);
}

Result<ExitStatus> Child::wait() {
    return m_state->wait();
}
Result<std::optional<ExitStatus>> Child::try_wait() {
    return m_state->try_wait();
}

void Child::kill(KillMode mode, std::chrono::milliseconds grace) {
    m_state->kill(mode, grace);
}

namespace {

struct OutputPlan {
    OutputMode mode;
    int target;
};

// The file actions record only descriptor numbers, so the pipe goes to the caller, who must keep
// it open until the spawn is done.
Result<void> plan_output(SpawnRecords& rec, const OutputPlan& plan, std::optional<Pipe>& pipe) {
    switch (plan.mode) {
        case OutputMode::inherit:
            return {};
        case OutputMode::null:
            if (::posix_spawn_file_actions_addopen(rec.actions(), plan.target, "/dev/null", O_WRONLY, 0) != 0) {
                return Error("posix_spawn_file_actions_addopen failed");
            }
            return {};
        case OutputMode::pipe: {
            auto p = ORL_TRY(make_pipe());
            pipe = std::move(p);
            // The copy made by dup2 lacks close-on-exec, so it survives into the new program while
            // the original end does not.
            if (::posix_spawn_file_actions_adddup2(rec.actions(), pipe->write.get(), plan.target) != 0) {
                return Error("posix_spawn_file_actions_adddup2 failed");
            }
            return {};
        }
    }
    return {};
}

// Each source is first copied above every target, so that no dup2 clobbers a source still to come and none is
// a dup2 onto itself (which would leave close-on-exec set); then every other descriptor from 3 up is closed.
Result<void> plan_passed_fds(SpawnRecords& rec, const std::vector<PassedFd>& passed, std::vector<UniqueFd>& sources) {
    // Passing descriptors as 3 and 5 makes this 6: the sources are copied to 6 or above, 4 is
    // closed by itself, and everything from 6 up is closed at the end.
    int first_closed = 3;
    for (const PassedFd& fd : passed) {
        // 0 to 2 are governed by the stdin, stdout and stderr modes.
        if (fd.child_fd < 3) return Error(fmt::format("cannot pass a descriptor as {}", fd.child_fd));
        first_closed = std::max(first_closed, fd.child_fd + 1);
    }
    for (const PassedFd& fd : passed) {
        // The caller's descriptor is only duplicated and stays open in this process.
        UniqueFd source(::fcntl(fd.parent_fd, F_DUPFD_CLOEXEC, first_closed));
        if (!source.valid()) return Error(fmt::format("fcntl: {}", errno_text(errno)));
        if (::posix_spawn_file_actions_adddup2(rec.actions(), source.get(), fd.child_fd) != 0) {
            return Error("posix_spawn_file_actions_adddup2 failed");
        }
        // Kept by the caller of this function, as the copy must still be open when the child runs
        // its actions.
        sources.push_back(std::move(source));
    }
    for (int fd = 3; fd < first_closed; ++fd) {
        const bool is_passed =
            std::any_of(passed.begin(), passed.end(), [fd](const PassedFd& p) { return p.child_fd == fd; });
        if (!is_passed && ::posix_spawn_file_actions_addclose(rec.actions(), fd) != 0) {
            return Error("posix_spawn_file_actions_addclose failed");
        }
    }
    // Actions run in the order they were added, so this has to come last: it also closes the
    // copies that the dup2 calls read from.
    if (::posix_spawn_file_actions_addclosefrom_np(rec.actions(), first_closed) != 0) {
        return Error("posix_spawn_file_actions_addclosefrom_np failed");
    }
    return {};
}

}  // namespace

Result<Child> Child::spawn(const std::vector<std::string>& argv, SpawnOptions options) {
    if (argv.empty()) return Error("cannot start a process from an empty argument list");
    // Needed before the program is resolved, because the lookup reads PATH from it.
    std::vector<std::string> env = child_environment(options.env);
    auto program = resolve_program(argv[0], env);
    if (!program) return std::move(program).error().context(fmt::format("failed to start {}", argv[0]));

    SpawnRecords rec;
    if (!rec.ok()) return Error("posix_spawn set-up failed");

    std::optional<Pipe> in_pipe;
    if (options.stdin_mode == StdinMode::pipe) {
        auto p = ORL_TRY(make_pipe());
        in_pipe = std::move(p);
        if (::posix_spawn_file_actions_adddup2(rec.actions(), in_pipe->read.get(), STDIN_FILENO) != 0) {
            return Error("posix_spawn_file_actions_adddup2 failed");
        }
    } else if (options.stdin_mode == StdinMode::null &&
               ::posix_spawn_file_actions_addopen(rec.actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0) {
        return Error("posix_spawn_file_actions_addopen failed");
    }
    std::optional<Pipe> out_pipe;
    std::optional<Pipe> err_pipe;
    if (auto r = plan_output(rec, {options.stdout_mode, STDOUT_FILENO}, out_pipe); !r) {
        return std::move(r).error();
    }
    if (auto r = plan_output(rec, {options.stderr_mode, STDERR_FILENO}, err_pipe); !r) {
        return std::move(r).error();
    }
    // The change of directory happens in the child; this process keeps its own.
    if (options.working_dir &&
        ::posix_spawn_file_actions_addchdir_np(rec.actions(), options.working_dir->c_str()) != 0) {
        return Error("posix_spawn_file_actions_addchdir_np failed");
    }
    // Libraries in this process open descriptors without O_CLOEXEC; none of them but the passed ones may reach the
    // child.
    std::vector<UniqueFd> passed_sources;
    // Must follow the standard streams: a passed descriptor may take the number of one of their
    // pipe ends, and the final close removes the rest.
    if (auto r = plan_passed_fds(rec, options.passed_fds, passed_sources); !r) return std::move(r).error();

    // The child starts with no blocked signals and default dispositions, whatever this process ignores.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // The dispositions of SIGKILL and SIGSTOP cannot be changed, so they are left out of the set.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    // The mask and the set of defaults below take effect only with these flags.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.group == ProcessGroup::new_group) {
        flags = static_cast<short>(flags | POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose id is the child's pid, which is why ChildState can
        // signal the group as -pid.
        if (::posix_spawnattr_setpgroup(rec.attr(), 0) != 0) return Error("posix_spawnattr_setpgroup failed");
    }
    if (::posix_spawnattr_setflags(rec.attr(), flags) != 0 || ::posix_spawnattr_setsigmask(rec.attr(), &none) != 0 ||
        ::posix_spawnattr_setsigdefault(rec.attr(), &all) != 0) {
        return Error("posix_spawnattr set-up failed");
    }

    // Both arrays point into the strings of argv and env, which must stay unchanged until
    // posix_spawn returns; each ends with a null pointer.
    std::vector<char*> c_argv;
    c_argv.reserve(argv.size() + 1);
    for (const auto& a : argv)
        c_argv.push_back(const_cast<char*>(a.c_str()));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    c_argv.push_back(nullptr);
    std::vector<char*> c_env;
    c_env.reserve(env.size() + 1);
    for (const auto& e : env)
        c_env.push_back(const_cast<char*>(e.c_str()));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    c_env.push_back(nullptr);

    std::shared_ptr<ChildState> state;
    {
        // Held across the spawn so that kill_all_children cannot miss a child being born.
        auto& reg = registry();
        std::lock_guard lock(reg.mutex);
        if (reg.refuse_spawn) return Error(fmt::format("failed to start {}: the application is exiting", argv[0]));
        pid_t pid = 0;
        int rc = ::posix_spawn(&pid, program->c_str(), rec.actions(), rec.attr(), c_argv.data(), c_env.data());
        // posix_spawn returns the error number instead of setting errno.
        if (rc != 0) return Error(fmt::format("failed to start {}: {}", argv[0], errno_text(rc)));
        // Nobody has reaped the child yet, so the pid still names it even if it has already
        // exited.
        UniqueFd pidfd(open_pidfd(pid));
        if (!pidfd.valid()) {
            // Saved before the clean-up calls, which may overwrite errno.
            int err = errno;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return Error(fmt::format("failed to start {}: pidfd_open: {}", argv[0], errno_text(err)));
        }
        try {
            state = std::make_shared<ChildState>(pid, std::move(pidfd), options.group);
            reg.children.emplace(pid, state);
        } catch (const std::exception& e) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return Error(fmt::format("failed to start {}: {}", argv[0], e.what()));
        }
    }
    // From here on an early return destroys this Child, which kills and reaps the process.
    Child child(state);

    if (in_pipe) state->stdin_fd = std::move(in_pipe->write);
    std::vector<StreamReader> streams;
    if (out_pipe) {
        // With a callback the read end goes to the reader thread; without one it is left for
        // take_stdout().
        if (options.stdout_sink.callback) {
            streams.emplace_back(std::move(out_pipe->read), std::move(options.stdout_sink));
        } else {
            state->stdout_fd = std::move(out_pipe->read);
        }
    }
    if (err_pipe) {
        if (options.stderr_sink.callback) {
            streams.emplace_back(std::move(err_pipe->read), std::move(options.stderr_sink));
        } else {
            state->stderr_fd = std::move(err_pipe->read);
        }
    }
    // Our copies of the child's ends must close now, or the readers would never see end of stream.
    in_pipe.reset();
    out_pipe.reset();
    err_pipe.reset();

    // No thread is started when there is no callback to feed.
    if (!streams.empty()) {
        try {
            state->start_reader(std::move(streams));
        } catch (const std::exception& e) {
            return Error(fmt::format("failed to start the output reader of {}: {}", argv[0], e.what()));
        }
    }
    return child;
}

Result<Captured> run_and_capture(const std::vector<std::string>& argv, SpawnOptions options) {
    std::string out;
    std::string err;
    // The modes and sinks the caller set are replaced here; the other options are kept.
    options.stdin_mode = StdinMode::null;
    options.stdout_mode = OutputMode::pipe;
    options.stderr_mode = OutputMode::pipe;
    // The callbacks append to the two local strings. `child` is declared after them and so
    // destroyed first, which keeps the strings alive for the reader even on an early return.
    options.stdout_sink = OutputSink::chunks([&out](std::string_view b) { out.append(b); });
    options.stderr_sink = OutputSink::chunks([&err](std::string_view b) { err.append(b); });
    auto child = ORL_TRY(Child::spawn(argv, std::move(options)));
    // The reader is joined inside wait(), so the strings are complete and no longer shared below.
    // A non-zero exit is not an error here; it is handed back in the status.
    auto status = ORL_TRY(child.wait());
    return Captured{status, std::move(out), std::move(err)};
}

void kill_all_children(AfterKillAll after) {
    std::vector<std::shared_ptr<ChildState>> live;
    {
        auto& reg = registry();
        std::lock_guard lock(reg.mutex);
        if (after == AfterKillAll::refuse_spawn) reg.refuse_spawn = true;
        for (auto& [pid, weak] : reg.children) {
            // The strong references keep the states alive after the lock is gone. An expired one
            // is already being destroyed, and its destructor ends the child.
            if (auto s = weak.lock()) live.push_back(std::move(s));
        }
    }
    // Signal all first, then reap: the children die in parallel. Readers are left to their owners, whose
    // callbacks may need the thread that is calling us.
    for (auto& s : live) s->send(SIGKILL);
    for (auto& s : live) {
        wait_exited(s->pidfd(), -1);
        s->reap_exited();
    }
}

// A snapshot: a child may be reaped or started as soon as the lock is released.
std::vector<pid_t> live_children() {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    std::vector<pid_t> pids;
    for (const auto& entry : reg.children) pids.push_back(entry.first);
    return pids;
}

std::optional<std::filesystem::path> find_in_path(std::string_view name) {
    const char* path = std::getenv("PATH");  // NOLINT(concurrency-mt-unsafe)
    // An unset PATH is treated as an empty list, in which nothing is found.
    return find_in_path(name, path != nullptr ? path : "");
}

std::optional<std::filesystem::path> find_in_path(std::string_view name, std::string_view path_list) {
    // A name with a slash is a path already and is not searched for.
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    while (true) {
        std::size_t colon = path_list.find(':');
        std::string_view dir = path_list.substr(0, colon);
        // Empty entries are skipped, so "/usr/bin::/bin" tries two folders and the current
        // directory is not searched. The first match in list order wins.
        if (!dir.empty()) {
            std::filesystem::path candidate = std::filesystem::path(dir) / name;
            struct stat st {};
            // Folders can carry the execute bit too, so a regular file is required; stat follows
            // symbolic links, so a link to a program counts.
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) break;
        path_list.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

}  // namespace orlavinth::process
