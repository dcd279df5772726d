// The Linux backends of task-bar progress and of revealing files, against a dock and a file manager on a private
// bus of the test's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../startup/private_bus.hpp"
#include "app_env/taskbar_progress.hpp"
#include "bus_fakes.hpp"
#include "platform/linux/file_manager.hpp"
#include "platform/linux/launcher_entry.hpp"
#include "support/fake_app.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::chrono::milliseconds k_patience{30000};

// The members depend on each other in declaration order: the bus needs the folder, the dock needs
// the bus address, and the app handle is given the events, registry and main loop. Destruction
// runs in reverse, so the handle goes first and the folder last.
class TaskbarOnTheBus : public ::testing::Test {
protected:
    TaskbarOnTheBus() {
        // The constructor body runs once all members exist, so the bus address is ready here. The
        // pointer is converted to the interface type first, so the registry is not handed the
        // concrete class.
        m_states.manage(std::shared_ptr<platform::TaskbarProgress>(
            std::make_shared<platform::gtk::LauncherEntryProgress>(m_bus.address())));
    }

    TempDir m_dir;
    PrivateBus m_bus{m_dir.path()};
    FakeDock m_dock{m_bus.address()};
    SilentEvents m_events;
    platform::StateRegistry m_states;
    InlineMainLoop m_main;
    platform::AppHandle m_app{m_events, m_states, m_main};
};

struct Shown {
    std::optional<double> progress;
    std::optional<bool> visible;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& shown, std::ostream* out) {
    *out << "{progress " << (shown.progress ? std::to_string(*shown.progress) : "-") << ", visible "
         << (shown.visible ? (*shown.visible ? "true" : "false") : "-") << "}";
}

// A wrong URI or object path is recorded as a failure without ending the loop, so the caller still
// gets one entry per update.
std::vector<Shown> shown(const std::vector<LauncherUpdate>& updates) {
    std::vector<Shown> out;
    for (const LauncherUpdate& u : updates) {
        EXPECT_EQ(u.app_uri, "application://com.orlavinth.app.desktop");
        EXPECT_EQ(u.path, "/com/orlavinth/app/LauncherEntry");
        out.push_back({u.progress, u.progress_visible});
    }
    return out;
}

TEST_F(TaskbarOnTheBus, ProgressReachesTheDockOnlyAboveOneAndIsClearedAtTheEnd) {
    for (const double value : {0.0, 1.0, 2.0, 50.7, std::numeric_limits<double>::infinity()})
        ASSERT_TRUE(app_env::set_main_window_progress(m_app, value).ok()) << value;
    ASSERT_TRUE(app_env::set_main_window_progress(m_app, std::nullopt).ok());

    // Signals of one sender arrive in order: once the clear is there, nothing sent before is still on its way.
    const auto updates = m_dock.wait_for(4, k_patience);
    // 0.0 and 1.0 send nothing; 2.0 becomes 0.02, 50.7 loses its fraction and becomes 0.5,
    // infinity is capped at 1.0, and nullopt hides the bar. Six calls thus give four updates.
    EXPECT_THAT(shown(updates), ElementsAre(Shown{0.02, true}, Shown{0.5, true}, Shown{1.0, true}, Shown{0.0, false}));
}

TEST_F(TaskbarOnTheBus, AnAbortClearsTheIndicatorEvenWhenNothingWasShown) {
    const app_env::AbortFlag flag = std::make_shared<std::atomic<bool>>(false);
    app_env::on_abort_download(m_app, flag)("null");
    EXPECT_TRUE(flag->load());
    EXPECT_THAT(shown(m_dock.wait_for(1, k_patience)), ElementsAre(Shown{0.0, false}));
}

// ---- revealing files ----

class RevealOnTheBus : public ::testing::Test {
protected:
    // The fallback callback only notes the folder. It holds a pointer to the fixture, so the
    // opener must not outlive the test.
    platform::gtk::FileManagerOpener opener() {
        return platform::gtk::FileManagerOpener(m_bus.address(), [this](const fs::path& folder) {
            const std::lock_guard lock(m_mutex);
            m_opened.push_back(folder);
        });
    }
    std::vector<fs::path> opened() {
        const std::lock_guard lock(m_mutex);
        return m_opened;
    }
    std::string uri_of(const fs::path& path) {
        // GLib wants an absolute path here and returns a string that the caller has to free.
        gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        std::string text = uri;
        g_free(uri);
        return text;
    }

    TempDir m_dir;
    PrivateBus m_bus{m_dir.path()};
    std::mutex m_mutex;
    std::vector<fs::path> m_opened;
};

TEST_F(RevealOnTheBus, TheFileManagerShowsTheItem) {
    const FakeFileManager manager(m_bus.address(), FakeFileManager::Answer::success);
    const fs::path file = m_dir / "a talk #1.txt";
    std::ofstream(file) << "x";
    fs::create_directories(m_dir / "logs");

    auto reveal = opener();
    reveal.reveal(file);
    // The slash must not survive: the URI expected below is that of the folder without it.
    reveal.reveal((m_dir / "logs").string() + "/");
    reveal.reveal(m_dir / "missing.txt");

    EXPECT_THAT(manager.calls(), ElementsAre(ElementsAre(uri_of(file)), ElementsAre(uri_of(m_dir / "logs"))));
    EXPECT_THAT(uri_of(file), ::testing::HasSubstr("a%20talk%20%231.txt"));
    EXPECT_THAT(opened(), IsEmpty()) << "a missing path shows nothing at all";
}

TEST_F(RevealOnTheBus, WithoutAFileManagerTheFolderIsOpened) {
    const fs::path file = m_dir / "talk.wav";
    std::ofstream(file) << "x";
    {
        auto reveal = opener();
        reveal.reveal(file);  // nobody owns the name on this bus
    }
    {
        // This manager does receive the call but answers with an error, so the fallback must
        // follow a failed reply as well as a missing owner.
        const FakeFileManager failing(m_bus.address(), FakeFileManager::Answer::failure);
        auto reveal = opener();
        reveal.reveal(file);
        EXPECT_EQ(failing.calls().size(), 1u);
    }
    // One entry from each block, and each is the folder that holds the file, not the file.
    EXPECT_THAT(opened(), ElementsAre(m_dir.path(), m_dir.path()));
}

}  // namespace
}  // namespace orlavinth::test
