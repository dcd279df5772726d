// The updater plug-in on the update domain.
#pragma once

#include "platform/app_builder.hpp"

namespace orlavinth::cmd {

// Checks against the build's feed and key; at start it removes the copies earlier updates replaced.
platform::Plugin updater_plugin();

}  // namespace orlavinth::cmd
