#include "platform/crash_signals.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "base/logging.hpp"
#include "base/threads.hpp"
#include "platform/linux/signal_safe_text.hpp"

namespace orlavinth::platform {
namespace {

constexpr int k_fatal_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Everything the handler touches, made before any handler is installed and never freed.
struct Prepared {
    CrashHandlerSetup setup;
    std::vector<char*> argv;  // null-terminated, into setup.reporter
    std::vector<char*> envp;
};

Prepared* g_prepared = nullptr;
std::atomic<bool> g_crashing{false};
std::atomic<bool> g_reported{false};

void write_best_effort(int fd, std::string_view text) {
    while (fd >= 0 && !text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<size_t>(n));
    }
}

void append_now(signal_safe::FixedText& text) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    text.append_utc_timestamp(now.tv_sec, now.tv_nsec / 1000);
}

// The same shapes as the logger's console and file lines; the message is plain ASCII.
void write_crash_lines(int signal_number) {
    const CrashHandlerSetup& setup = g_prepared->setup;
    signal_safe::FixedText console;
    append_now(console);
    console.append(" ERROR ");
    console.append(setup.target);
    console.append(": ");
    console.append(setup.message_prefix);
    console.append_decimal(signal_number);
    console.append("\n");
    write_best_effort(STDERR_FILENO, console.view());

    signal_safe::FixedText file;
    file.append(R"({"timestamp":")");
    append_now(file);
    file.append(R"(","level":"ERROR","fields":{"message":")");
    file.append(setup.message_prefix);
    file.append_decimal(signal_number);
    file.append(R"("},"target":")");
    file.append(setup.target);
    file.append("\"}\n");
    write_best_effort(setup.log_fd, file.view());
}

void start_reporter() {
    if (!g_prepared->setup.reporter) return;
    // _Fork runs no atfork handlers, which may take locks the crashed thread holds.
    const pid_t pid = ::_Fork();
    if (pid != 0) return;
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);  // the crashing signal is blocked here; the reporter starts clean
    // /proc/self/exe still names this program when its file was replaced or removed since.
    ::execve("/proc/self/exe", g_prepared->argv.data(), g_prepared->envp.data());
    ::_exit(127);
}

void wait_for_report() {
    // Another thread is reporting; give it time to start the reporter before this signal ends the process.
    for (int i = 0; i < 200 && !g_reported.load(); ++i) {
        const timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

extern "C" void on_fatal_signal(int signal_number, siginfo_t*, void*) {
    const int saved_errno = errno;
    if (!g_crashing.exchange(true)) {
        write_crash_lines(signal_number);
        start_reporter();
        g_reported.store(true);
    } else {
        wait_for_report();
    }
    // The default action, set here and not left to SA_RESETHAND: a handler installed over ours (the web engine's,
    // which calls ours for a fault not its own) keeps its place, and the raised signal would come back to it
    // without end. The signal, pending until this returns, ends the process as it would have without us (a fault
    // re-executes and faults again).
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    ::sigemptyset(&default_action.sa_mask);
    ::sigaction(signal_number, &default_action, nullptr);
    ::raise(signal_number);
    errno = saved_errno;
}

[[noreturn]] void on_terminate() {
    std::string what = "terminate called without an active exception";
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            what = std::string("Unhandled exception: ") + e.what();
        } catch (...) {
            what = "Unhandled exception of an unknown type";
        }
    }
    what = logging::redact_deep_links(what);
    const CrashHandlerSetup& setup = g_prepared->setup;
    signal_safe::FixedText stamp;
    append_now(stamp);
    const std::string time(stamp.view());
    write_best_effort(STDERR_FILENO, time + " ERROR " + setup.target + ": " + what + "\n");
    const nlohmann::ordered_json line{
        {"timestamp", time}, {"level", "ERROR"}, {"fields", {{"message", what}}}, {"target", setup.target}};
    write_best_effort(setup.log_fd, line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
    // The abort handler reports the crash.
    std::abort();
}

void prepare_reporter(Prepared& prepared) {
    if (!prepared.setup.reporter) return;
    CrashReporterCommand& command = *prepared.setup.reporter;
    for (std::string& arg : command.argv) prepared.argv.push_back(arg.data());
    prepared.argv.push_back(nullptr);
    for (std::string& entry : command.environment) prepared.envp.push_back(entry.data());
    prepared.envp.push_back(nullptr);
}

}  // namespace

bool install_crash_handler(CrashHandlerSetup setup) {
    if (g_prepared != nullptr) return false;
    auto prepared = std::make_unique<Prepared>();
    prepared->setup = std::move(setup);
    prepare_reporter(*prepared);
    g_prepared = prepared.release();

    // Threads started later get theirs as they start (threads::start).
    threads::prepare_this_thread();
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = static_cast<int>(SA_SIGINFO | SA_ONSTACK | SA_RESETHAND);
    ::sigemptyset(&action.sa_mask);
    for (const int signal_number : k_fatal_signals) ::sigaction(signal_number, &action, nullptr);
    std::set_terminate(on_terminate);
    return true;
}

}  // namespace orlavinth::platform
