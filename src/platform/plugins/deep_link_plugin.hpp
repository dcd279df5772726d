// The deep-link plug-in ("plugin:deep-link|get_current"): the links of the application's own schemes that it
// was started with, or null. Later links reach the front end as the `deep-link` event.
#pragma once

#include <string>
#include <vector>

#include "platform/app_builder.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::platform::plugins {

// `settings` is the configuration's "deep-link" entry ({"desktop": {"schemes": [...]}}).
Plugin deep_link_plugin(const Json& settings);
// Over the built-in configuration.
Plugin deep_link_plugin();

// The arguments (the program itself excluded) that are links of one of the schemes, in order.
std::vector<std::string> deep_links_in(const std::vector<std::string>& argv, const std::vector<std::string>& schemes);

}  // namespace orlavinth::platform::plugins
