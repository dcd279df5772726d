/*
 * Starts a child with posix_spawn and later collects its exit status. spawn sets up two pipes, the
 * descriptor actions and the signal attributes, then returns an object holding the pid and the
 * read ends; the write ends stay behind in its locals, because a reader sees end of file only once
 * no copy of them is open. A positive m_pid means a child still to be reaped, and wait, kill and
 * the destructor all go by it.
 */
#include "audio/subprocess.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

extern char** environ;

namespace nolt {
namespace {

// Owns the action list so that spawn's early returns release it too; a copy would destroy the same
// list twice.
class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
};

class SpawnAttributes {
public:
    SpawnAttributes() { ::posix_spawnattr_init(&m_attr); }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&m_attr); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &m_attr; }

private:
    posix_spawnattr_t m_attr{};
};

struct PipeEnds {
    UniqueFd read;
    UniqueFd write;
};

Result<PipeEnds> make_pipe() {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return make_error(ErrorCode::internal_error, std::string("pipe: ") + std::strerror(errno));
    }
    return PipeEnds{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

}  // namespace

Result<Subprocess> Subprocess::spawn(const SpawnSpec& spec) {
    if (spec.argv.empty()) return make_error(ErrorCode::internal_error, "spawn: empty argv");
    auto out = make_pipe();
    if (!out) return std::move(out).error();
    auto err = make_pipe();
    if (!err) return std::move(err).error();

    SpawnActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), out->write.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(actions.get(), err->write.get(), STDERR_FILENO);
    // dup2 clears close-on-exec on the target, so only these descriptors reach the child. The source is first
    // copied above the targets: a dup2 of a descriptor onto itself would leave close-on-exec set.
    std::vector<UniqueFd> sources;
    for (const InheritedFd& fd : spec.inherited) {
        // 64 is the lowest number the copy may get, so for child numbers below 64 no dup2
        // overwrites a source still to be used. The actions only record numbers, so `sources` must
        // stay alive until posix_spawn has returned.
        sources.emplace_back(::fcntl(fd.parent_fd, F_DUPFD_CLOEXEC, 64));
        if (!sources.back().valid()) {
            return make_error(ErrorCode::internal_error, std::string("dup: ") + std::strerror(errno));
        }
        ::posix_spawn_file_actions_adddup2(actions.get(), sources.back().get(), fd.child_fd);
    }

    // Children must not inherit our blocked shutdown signals nor our ignored SIGPIPE.
    SpawnAttributes attr;
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigmask(attr.get(), &empty);
    ::posix_spawnattr_setsigdefault(attr.get(), &defaults);
    ::posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> args = spec.argv;
    std::vector<char*> c_args;
    c_args.reserve(args.size() + 1);
    // These pointers refer into `args`, which must not change before the spawn.
    for (std::string& a : args) c_args.push_back(a.data());
    c_args.push_back(nullptr);

    pid_t pid = -1;
    // The program is taken as a path, without a PATH search. Failure comes back as the return
    // value, not in errno.
    const int rc = ::posix_spawn(&pid, c_args[0], actions.get(), attr.get(), c_args.data(), environ);
    if (rc != 0) {
        return make_error(ErrorCode::internal_error, "cannot start " + spec.argv[0] + ": " + std::strerror(rc));
    }
    return Subprocess(pid, std::move(out->read), std::move(err->read));
}

// The source is left with -1, so its destructor neither kills nor reaps the child that moved.
Subprocess::Subprocess(Subprocess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_out(std::move(other.m_out)), m_err(std::move(other.m_err)) {}

Subprocess::~Subprocess() {
    if (m_pid > 0) {
        // Killing first keeps wait from blocking for as long as the child would have run.
        kill();
        wait();
    }
}

int Subprocess::wait() {
    if (m_pid <= 0) return -1;
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0) {
        if (errno != EINTR) {
            m_pid = -1;
            return -1;
        }
    }
    // Once reaped, the number may go to an unrelated process, so a later kill must not use it.
    m_pid = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

void Subprocess::kill() {
    if (m_pid > 0) ::kill(m_pid, SIGKILL);
}

}  // namespace nolt
