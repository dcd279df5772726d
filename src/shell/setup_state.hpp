// The start-up notices, a managed state that the start-up sequence registers; it lives for the whole run.
#pragma once

#include <string>
#include <vector>

#include "base/guarded.hpp"

namespace orlavinth::shell {

// What went wrong at start that the user must hear of, not only the log: the start-up sequence adds the texts and
// the main window takes them, once.
struct StartupNoticeData {
    std::vector<std::string> texts;
};
using StartupNotices = Guarded<StartupNoticeData>;

}  // namespace orlavinth::shell
