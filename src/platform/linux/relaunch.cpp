#include "platform/relaunch.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/executable.hpp"

namespace orlavinth::platform {
namespace {

struct Relaunch {
    std::mutex mutex;
    std::string program;            // guarded by mutex
    std::vector<std::string> argv;  // guarded by mutex
    bool armed = false;             // guarded by mutex
    std::string replacement;        // guarded by mutex; empty: the running executable
};

Relaunch& relaunch() {
    // Never destroyed: the exit handler reads it after static destructors may have run.
    static auto* state = new Relaunch;
    return *state;
}

void exec_at_exit() {
    Relaunch& r = relaunch();
    const std::lock_guard lock(r.mutex);
    if (!r.armed) return;
    std::vector<char*> args;
    for (std::string& a : r.argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::fflush(nullptr);
    // Every descriptor of ours is close-on-exec, so the new instance takes the instance lock afresh.
    ::execv(r.program.c_str(), args.data());
    std::perror("orlavinth: restart failed");
}

}  // namespace

Result<void> relaunch_at_exit(std::vector<std::string> argv) {
    Relaunch& r = relaunch();
    std::unique_lock lock(r.mutex);
    std::filesystem::path exe = r.replacement;
    lock.unlock();
    if (exe.empty()) exe = ORL_TRY(current_executable());
    if (argv.empty()) argv.push_back(exe.string());
    lock.lock();
    // quick_exit: the exit that skips static destructors while threads still run.
    if (!r.armed && (std::atexit(exec_at_exit) != 0 || std::at_quick_exit(exec_at_exit) != 0))
        return Error("cannot arrange the restart");
    r.program = exe.string();
    r.argv = std::move(argv);
    r.armed = true;
    return {};
}

void relaunch_from(const std::filesystem::path& program) {
    Relaunch& r = relaunch();
    const std::lock_guard lock(r.mutex);
    r.replacement = program.string();
    if (r.armed) r.program = r.replacement;
}

void restart_with_variable(const char* name, const char* value, char** argv) {
    if (std::getenv(name) != nullptr) return;
    if (::setenv(name, value, 1) != 0) return;
    // The file this process runs, wherever argv[0] points, by its own name so the process keeps that name.
    if (const auto exe = current_executable()) ::execv(exe->c_str(), argv);
    ::execv("/proc/self/exe", argv);  // the file was replaced since this process started
    std::perror("orlavinth: starting with the engines' settings failed");
}

}  // namespace orlavinth::platform
