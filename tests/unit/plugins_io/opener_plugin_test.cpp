/*
 * Runs the opener plug-in's commands through an Invoker and checks both the replies and what would
 * have reached the desktop. The fixture starts from the plug-in's default context and swaps just
 * its open_url callback, while revealed paths go to a recorder registered as the Opener state.
 * Each test compares replies first and the recorder's whole content last, so a refused request
 * that still got through would show up as an extra entry.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "platform/opener.hpp"
#include "platform/plugins/opener_plugin.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

namespace fs = std::filesystem;

// The mutex allows reveal to run on a different thread from the test body that reads the list.
class RecordingOpener : public platform::Opener {
public:
    void reveal(const fs::path& path) override {
        const std::lock_guard lock(m_mutex);
        m_revealed.push_back(path);
    }
    // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
    std::vector<fs::path> revealed() {
        const std::lock_guard lock(m_mutex);
        return m_revealed;
    }

private:
    std::mutex m_mutex;
    std::vector<fs::path> m_revealed;
};

class OpenerPluginTest : public ::testing::Test {
protected:
    OpenerPluginTest() {
        // The capability's scope decides; only the desktop's handler is replaced.
        auto context = platform::plugins::default_opener_context();
        // The link is recorded before the outcome is chosen, so a link containing "fail" appears
        // in opened() although the call reports an error.
        context.open_url = [this](std::string_view url) -> Result<void> {
            const std::lock_guard lock(m_mutex);
            m_opened.emplace_back(url);
            if (url.find("fail") != std::string_view::npos) return Error("no handler for this link");
            return {};
        };
        m_app = std::make_unique<Invoker>(Invoker::Setup{.plugins = {platform::plugins::opener_plugin(context)}});
        // Registered under the interface type rather than RecordingOpener. The fixture keeps its
        // own shared pointer, so a test can read the recorder afterwards.
        m_app->states().manage<platform::Opener>(m_opener);
    }
    std::vector<std::string> opened() {
        const std::lock_guard lock(m_mutex);
        return m_opened;
    }

    TempDir m_dir;
    std::shared_ptr<RecordingOpener> m_opener = std::make_shared<RecordingOpener>();
    std::mutex m_mutex;
    std::vector<std::string> m_opened;
    // Declared last and so destroyed first: the open_url callback captures the fixture and uses
    // m_mutex and m_opened, which must still exist while the application does.
    std::unique_ptr<Invoker> m_app;
};

TEST_F(OpenerPluginTest, OpensOnlyLinksWithinTheScope) {
    struct Case {
        Json args;
        Json answer;  // null: opened
    };
    const Case cases[] = {
        {{{"url", "mailto:someone@example.com"}}, nullptr},
        {{{"url", "https://example.com/a?b=c"}}, nullptr},
        {{{"url", "http://127.0.0.1:8080/"}}, nullptr},
        {{{"url", "tel:+123"}}, nullptr},
        {{{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
        {{{"url", "FILE:///etc/passwd"}}, "Not allowed to open url FILE:///etc/passwd"},
        {{{"url", "javascript:alert(1)"}}, "Not allowed to open url javascript:alert(1)"},
        {{{"url", "/usr/bin/xterm"}}, "Not allowed to open url /usr/bin/xterm"},
        {{{"url", "https://example.com"}, {"with", "xterm"}}, "Not allowed to open url https://example.com with xterm"},
        {Json::object(), "invalid args `url` for command `open_url`: command open_url missing required key url"},
        {{{"url", 3}}, "invalid args `url` for command `open_url`: invalid type: integer `3`, expected a string"},
        {{{"url", "https://fail.example.com"}}, "cannot open the link"},
    };
    for (const Case& c : cases) {
        const Answer a = m_app->call("plugin:opener|open_url", c.args);
        if (c.answer.is_null()) {
            EXPECT_TRUE(a.ok) << c.args.dump() << " " << a;
        } else if (c.answer == Json("cannot open the link")) {
            // The table's text is just a marker that selects this branch; the reply compared is
            // the callback's own error text.
            EXPECT_EQ(a.value, Json("no handler for this link")) << "the handler's failure is passed on";
        } else {
            EXPECT_EQ(a.value, c.answer) << c.args.dump();
        }
    }
    // Four accepted links, then the failing one, which passed the scope check and was recorded
    // before its error.
    EXPECT_EQ(opened(), (std::vector<std::string>{"mailto:someone@example.com", "https://example.com/a?b=c",
                                                  "http://127.0.0.1:8080/", "tel:+123", "https://fail.example.com"}))
        << "nothing refused reached the desktop";
}

TEST_F(OpenerPluginTest, RevealsExistingAbsolutePaths) {
    // The space in the name shows that the path arrives whole.
    const fs::path file = m_dir.path() / "a b.wav";
    std::ofstream(file) << "x";
    EXPECT_TRUE(m_app->call("plugin:opener|reveal_item_in_dir", {{"path", file.string()}}).ok);
    // The other spelling of the argument: a list under `paths`, here holding one folder.
    EXPECT_TRUE(m_app->call("plugin:opener|reveal_item_in_dir", {{"paths", {m_dir.path().string()}}}).ok);
    struct Case {
        Json args;
        std::string error;
    };
    // A bare string under `paths` is refused, not taken as a list of one, and when both keys are
    // absent the error names `path`.
    const Case refused[] = {
        {{{"path", "a b.wav"}}, "path must be absolute: a b.wav"},
        {{{"path", (m_dir.path() / "missing").string()}},
         "path does not exist: " + (m_dir.path() / "missing").string()},
        {Json::object(),
         "invalid args `path` for command `reveal_item_in_dir`: command reveal_item_in_dir missing required key path"},
        {{{"paths", "one"}},
         "invalid args `paths` for command `reveal_item_in_dir`: invalid type: string \"one\", expected a sequence"},
    };
    for (const Case& c : refused)
        EXPECT_EQ(m_app->call("plugin:opener|reveal_item_in_dir", c.args).value, Json(c.error)) << c.args.dump();
    // The two accepted calls in order; the refused rows must have added nothing.
    EXPECT_EQ(m_opener->revealed(), (std::vector<fs::path>{file, m_dir.path()}));
}

}  // namespace
}  // namespace orlavinth::test
