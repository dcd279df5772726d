/*
 * Keeps one mutex-guarded copy of the process's argument list: the setter builds the new list
 * before taking the lock, and readers get their own copy, empty until then.
 */
#include "platform/process_args.hpp"

#include <mutex>

namespace orlavinth::platform {
namespace {

std::mutex g_args_mutex;
std::vector<std::string> g_args;  // guarded by g_args_mutex

}  // namespace

void set_process_args(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    const std::lock_guard lock(g_args_mutex);
    g_args = std::move(args);
}

std::vector<std::string> process_args() {
    const std::lock_guard lock(g_args_mutex);
    return g_args;
}

}  // namespace orlavinth::platform
