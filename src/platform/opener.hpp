// The opener: shows files in the desktop's file manager. Commands reach it through opener(app), so tests can
// manage a fake one.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/app_handle.hpp"

namespace orlavinth::platform {

class Opener {
public:
    virtual ~Opener() = default;
    // Shows the item selected in its folder; failures are ignored.
    virtual void reveal(const std::filesystem::path& path) = 0;
};

// The opener managed as state when there is one (tests), else desktop_opener().
std::shared_ptr<Opener> opener(const AppHandle& app);

// The desktop's own opener.
std::shared_ptr<Opener> desktop_opener();

}  // namespace orlavinth::platform
