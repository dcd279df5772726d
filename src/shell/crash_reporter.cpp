#include "shell/crash_reporter.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app_env/settings.hpp"
#include "platform/crash_dialog.hpp"
#include "platform/open_url.hpp"
#include "platform/test_hooks.hpp"
#include "shell/crash_report.hpp"

namespace orlavinth::shell {
namespace {

bool env_is_one(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// Tests observe the e-mail without a dialog waiting for a click.
bool dialog_skipped() {
    return platform::test_hooks_enabled() && env_is_one("ORLAVINTH_TEST_NO_CRASH_DIALOG");
}

}  // namespace

bool is_crash_reporter_process() {
    return env_is_one(std::string(k_crash_reporter_variable).c_str());
}

int run_crash_reporter(int argc, char** argv) {
    // Whatever it starts (the mail program) is not a reporter.
    ::unsetenv(std::string(k_crash_reporter_variable).c_str());
    const std::string log_file = argc > 1 ? argv[1] : "";
    const std::string link =
        crash_mail_link(app_env::read_setting("ORLAVINTH_SUPPORT_EMAIL"), diagnostics_text(), log_tail(log_file));

    // The e-mail does not wait for the dialog: it opens whichever way the dialog is closed, or without one.
    if (auto opened = platform::open_url(link); !opened)
        std::fprintf(stderr, "crash reporter: %s\n", opened.error().chain().c_str());
    if (!dialog_skipped()) {
        const auto shown = platform::run_error_dialog(
            {"Orlavinth Crashed", "App crashed with error. Please register to Github and then click report.",
             "Report"});
        if (!shown) std::fprintf(stderr, "crash reporter: %s\n", shown.error().message().c_str());
    }
    return 0;
}

}  // namespace orlavinth::shell
