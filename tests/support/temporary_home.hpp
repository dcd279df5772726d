// A temporary home for a whole test binary: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and TMPDIR point into one
// folder (with "home", "config", "data" and "tmp" made) before the first test runs, and it is removed after the
// last. The desktop's folders are read once per process, so they cannot change between tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace orlavinth::test {

class TemporaryHome : public ::testing::Environment {
public:
    // `prepare` runs once the folders exist, before the variables are set: files the desktop reads at start.
    explicit TemporaryHome(std::function<void(const std::filesystem::path& root)> prepare = {});

    // The folder holding "home", "config", "data" and "tmp"; valid once the environment is set up.
    static const std::filesystem::path& root();

    void SetUp() override;
    void TearDown() override;

private:
    std::function<void(const std::filesystem::path&)> m_prepare;
};

// Registers a TemporaryHome with GoogleTest; call at namespace scope.
TemporaryHome* use_temporary_home(std::function<void(const std::filesystem::path& root)> prepare = {});

}  // namespace orlavinth::test
