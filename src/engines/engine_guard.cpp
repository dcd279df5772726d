/*
 * Checks the library's version, or a test's override of it, and hands a mismatch back to each
 * caller as an error. One mutex guards the override and the last logged mismatch, so concurrent
 * callers write a single log line for it.
 */
#include "engines/engine_guard.hpp"

#include <mutex>

#include "base/logging.hpp"
#include "engines/log_targets.hpp"
#include "engines/sherpa_onnx.hpp"

namespace orlavinth::engines {
namespace {

struct GuardState {
    std::mutex mutex;
    std::optional<std::string> override_version;  // guarded by mutex
    std::optional<std::string> logged_version;    // the mismatch already logged; guarded by mutex
};

GuardState& state() {
    static GuardState s;
    return s;
}

}  // namespace

Result<void> require_engine_library() {
    GuardState& s = state();
    const std::lock_guard lock(s.mutex);
    const std::string version = s.override_version ? *s.override_version : sherpa_version();
    Result<void> check = check_sherpa_version(version);
    // An unset logged_version differs from any string, so a first mismatch is logged; a repeat of
    // the same version is only returned.
    if (!check && s.logged_version != version) {
        logging::error(k_engines_target, "in-process speech engines are switched off: " + check.error().message());
        s.logged_version = version;
    }
    return check;
}

void check_engine_library_at_startup() {
    (void)require_engine_library();
}

void override_library_version_for_tests(std::optional<std::string> version) {
    GuardState& s = state();
    const std::lock_guard lock(s.mutex);
    s.override_version = std::move(version);
    // Forgetting the logged mismatch lets the same version be logged again after an override.
    s.logged_version.reset();
}

}  // namespace orlavinth::engines
