// The dialog plug-in ("plugin:dialog|..."):
//   open {options: {title?, filters?: [{name, extensions}], defaultPath?, multiple?, directory?}}: the chosen
//     path (a list of one with `multiple`), or null when cancelled; `directory` chooses a folder.
//   save {options: {title?, filters?, defaultPath?}}: the chosen path or null.
//   message {message, title?, kind?: "info" | "warning" | "error", okButtonLabel?}: null once closed.
//   ask {message, title?, kind?, yesButtonLabel?, noButtonLabel?}: true for yes.
//   confirm {message, title?, kind?, okButtonLabel?, cancelButtonLabel?}: true for ok.
#pragma once

#include "platform/app_builder.hpp"

namespace orlavinth::platform::plugins {

Plugin dialog_plugin();

}  // namespace orlavinth::platform::plugins
