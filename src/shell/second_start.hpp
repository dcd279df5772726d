// A second start of the program: it hands its command line to the running instance and ends; the running
// instance shows its main window and forwards the links among the arguments to the front end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "platform/app_handle.hpp"
#include "platform/single_instance.hpp"

namespace orlavinth::shell {

// Becomes the running instance of this user, or hands `argv` (the program first) and the working folder to the one
// that already is and returns null. Before any window exists.
Result<std::unique_ptr<platform::PrimaryInstance>> claim_single_instance(const std::vector<std::string>& argv);

// The single-instance callback: shows and focuses the main window, emits `deep-link` for every argument that is a
// deep link (the program path included, compared exactly) and then `single-instance` with the whole list. Main
// thread.
void on_second_instance(const platform::AppHandle& app, const std::vector<std::string>& argv, const std::string& cwd);

// The single-instance plug-in with on_second_instance as its callback.
platform::Plugin single_instance_plugin(std::shared_ptr<platform::PrimaryInstance> primary);

}  // namespace orlavinth::shell
