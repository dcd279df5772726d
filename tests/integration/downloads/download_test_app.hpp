// What the download tests run commands in: an event bus that records what the core emits, a task-bar fake, a home of
// temporary folders, and the application's command table.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cmd/application_commands.hpp"
#include "platform/app_handle.hpp"
#include "platform/taskbar.hpp"
#include "support/fake_app.hpp"

namespace orlavinth::test {

namespace fs = std::filesystem;
using platform::Json;

class TestApp {
public:
    TestApp() { m_states.manage<platform::TaskbarProgress>(m_taskbar); }

    cmd::ReplyValue call(std::string_view name, Json args = Json::object()) {
        const auto entry = cmd::application_commands().find(name);
        if (!entry) {
            ADD_FAILURE() << "no command " << name;
            return {false, Json()};
        }
        const cmd::Call call{m_app, name, "main"};
        return entry->invoke(call, platform::Payload(std::move(args)));
    }

    RecordingEvents& events() { return m_events; }
    RecordingTaskbar& taskbar() { return *m_taskbar; }
    const platform::AppHandle& app() const { return m_app; }

private:
    RecordingEvents m_events;
    platform::StateRegistry m_states;
    InlineMainLoop m_main;
    std::shared_ptr<RecordingTaskbar> m_taskbar = std::make_shared<RecordingTaskbar>();
    platform::AppHandle m_app{m_events, m_states, m_main};
};

// GLib reads the XDG folders once per process: each test binary points them, the temporary folder and the
// session bus at a temporary home before any test runs, and removes it at the end.
class DownloadTestHome : public ::testing::Environment {
public:
    static fs::path root() { return s_root; }
    static fs::path models() { return s_root / "data" / "Orlavinth" / "models"; }
    static fs::path local_data() { return s_root / "data" / "com.orlavinth.app"; }

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orlavinth_dl_test_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        s_root = pattern;
        for (const char* sub : {"home", "config", "data", "cache", "tmp", "share"})
            fs::create_directories(s_root / sub);
        ::setenv("HOME", (s_root / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (s_root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (s_root / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (s_root / "cache").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (s_root / "share").c_str(), 1);
        ::setenv("TMPDIR", (s_root / "tmp").c_str(), 1);
        // No desktop to talk to: a bus address that refuses at once.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (s_root / "no-bus").string()).c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(s_root, ec);
    }

private:
    static inline fs::path s_root;
};

// Registered once in every test binary that includes this header.
[[maybe_unused]] inline const auto* const g_temporary_home = ::testing::AddGlobalTestEnvironment(new DownloadTestHome);

// Every file below `folder` (relative paths), for "nothing left behind" checks.
inline std::vector<std::string> files_below(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        out.push_back(fs::relative(it->path(), folder).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace orlavinth::test
