/*
 * Builds one folder tree before the tests and points the process's home and temporary variables
 * into it. The tree's path lives in a file-level variable, so static root() can return it without
 * the registered object.
 */
#include "support/temporary_home.hpp"

#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

namespace orlavinth::test {
namespace {

namespace fs = std::filesystem;

// Empty until SetUp() has made the folder.
fs::path g_root;

}  // namespace

TemporaryHome::TemporaryHome(std::function<void(const fs::path&)> prepare) : m_prepare(std::move(prepare)) {}

const fs::path& TemporaryHome::root() {
    return g_root;
}

void TemporaryHome::SetUp() {
    // The temporary folder is looked up before TMPDIR is redirected below, so the new root lies in
    // the outer one.
    std::string pattern = (fs::temp_directory_path() / "orlavinth_home_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    g_root = pattern;
    for (const char* folder : {"home", "config", "data", "tmp"}) fs::create_directories(g_root / folder);
    if (m_prepare) m_prepare(g_root);
    ::setenv("HOME", (g_root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);
    ::setenv("TMPDIR", (g_root / "tmp").c_str(), 1);
}

void TemporaryHome::TearDown() {
    std::error_code ec;
    // Removal errors are dropped, and the variables keep pointing at the removed folders.
    fs::remove_all(g_root, ec);
}

TemporaryHome* use_temporary_home(std::function<void(const fs::path&)> prepare) {
    auto* home = new TemporaryHome(std::move(prepare));
    // GoogleTest owns it from here.
    ::testing::AddGlobalTestEnvironment(home);
    return home;
}

}  // namespace orlavinth::test
