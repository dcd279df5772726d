// What a command family declares its commands with: the framework's typed builder.
#pragma once

#include "platform/command.hpp"

namespace orlavinth::cmd {

using namespace platform::commands;  // NOLINT(google-build-using-namespace): the families' own vocabulary

}  // namespace orlavinth::cmd
