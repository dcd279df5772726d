/*
 * Registers the running executable as handler of the orlavinth scheme; a failure is returned to
 * the caller, and only success is logged here.
 */
#include "shell/custom_protocol.hpp"

#include "base/logging.hpp"
#include "platform/executable.hpp"
#include "platform/url_scheme.hpp"

namespace orlavinth::shell {

Result<void> register_url_scheme() {
    auto executable = ORL_TRY(platform::current_executable());
    if (auto registered = platform::register_scheme_handler(executable, "orlavinth"); !registered) return registered;
    logging::debug("orlavinth::custom_protocol", "Protocol handler registered successfully.");
    return {};
}

}  // namespace orlavinth::shell
