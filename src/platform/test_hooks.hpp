// Commands that only the end-to-end tests use, registered when ORLAVINTH_TEST_HOOKS=1 is set.
#pragma once

#include "platform/app_builder.hpp"

namespace orlavinth::platform {

bool test_hooks_enabled();

// "plugin:test-hooks|emit" {event, payload, target: "all" | "main"}: emits as the core does.
// "plugin:test-hooks|mark" {name}: prints "MARK <name>" on standard output.
// Its init answers the open, save and folder dialogs from the folder named by ORLAVINTH_TEST_DIALOGS, prints the core
// emissions of the events named by ORLAVINTH_TEST_PRINT_EVENTS and crashes the process on purpose after start-up when
// ORLAVINTH_TEST_CRASH is "segv" or "throw".
Plugin test_hooks_plugin();

// With ORLAVINTH_STARTUP_PROBE=1: a page script with which the main window calls one command as soon as its
// page is parsed and then marks "first-invoke". Empty otherwise.
std::string startup_probe_script();

}  // namespace orlavinth::platform
