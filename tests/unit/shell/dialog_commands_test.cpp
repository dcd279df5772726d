// pick_audio_file and save_text_file through a scripted dialog.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dialogs.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

namespace fs = std::filesystem;
using platform::Json;

// Answers each dialog with the next scripted answer and keeps what it was asked to show.
class ScriptedDialogs final : public platform::Dialogs {
public:
    // cancel calls back with no path, close_unanswered never calls back. The commands have to give
    // the same reply to both.
    enum class Answer { path, cancel, close_unanswered };

    // Answers are used up in order, one for each dialog, open and save alike. The path matters
    // only with Answer::path.
    void script(Answer answer, fs::path path = {}) { m_answers.push_back({answer, std::move(path)}); }

    // The answer is given inside this call, on the caller's thread, so no dialog is left open
    // between two calls of a test.
    void pick_file(const platform::OpenDialogOptions& options, platform::DialogDone done) override {
        opened.push_back(options);
        answer(std::move(done));
    }
    void save_file(const platform::SaveDialogOptions& options, platform::DialogDone done) override {
        saved.push_back(options);
        answer(std::move(done));
    }

    std::vector<platform::OpenDialogOptions> opened;
    std::vector<platform::SaveDialogOptions> saved;

private:
    // Taken by value, so the callback is destroyed on return even when nothing called it.
    void answer(platform::DialogDone done) {
        // Copied before pop_front destroys the element. front() needs an element to be there, so a
        // test must script an answer for each dialog it causes.
        const auto [kind, path] = m_answers.front();
        m_answers.pop_front();
        if (kind == Answer::path) done(path);
        if (kind == Answer::cancel) done(std::nullopt);
        // close_unanswered: `done` goes away uncalled, as when the application quits under an open dialog.
    }

    std::deque<std::pair<Answer, fs::path>> m_answers;
};

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class DialogCommandsTest : public ::testing::Test {
protected:
    // Handed over as the interface type, not as ScriptedDialogs. The fixture keeps a share of the
    // same object, to script it and to look at what it recorded.
    DialogCommandsTest() { m_app.states().manage(std::shared_ptr<platform::Dialogs>(m_dialogs)); }

    Answer call(std::string_view name, Json args = Json::object()) {
        return m_app.call(std::string(name), std::move(args));
    }
    // The two fields sit one level down, under "req", as the command expects them.
    Answer save(const std::string& name, const std::string& content) {
        return call("save_text_file", {{"req", {{"defaultName", name}, {"content", content}}}});
    }

    Invoker m_app;
    std::shared_ptr<ScriptedDialogs> m_dialogs = std::make_shared<ScriptedDialogs>();
    TempDir m_dir;
};

TEST_F(DialogCommandsTest, PickAudioFileRepliesThePathOrNull) {
    // No such file is needed: the chosen path goes back as it is, with its space and upper-case
    // ending.
    m_dialogs->script(ScriptedDialogs::Answer::path, "/music/a talk.MP3");
    m_dialogs->script(ScriptedDialogs::Answer::cancel);
    m_dialogs->script(ScriptedDialogs::Answer::close_unanswered);
    EXPECT_EQ(call("pick_audio_file").value, Json("/music/a talk.MP3"));
    EXPECT_EQ(call("pick_audio_file").value, Json());
    // An abandoned callback must still settle the command with null; otherwise this call would
    // have no reply to return.
    EXPECT_EQ(call("pick_audio_file").value, Json());

    // ASSERT, because the lines below index into the list and its first filter.
    ASSERT_EQ(m_dialogs->opened.size(), 3u);
    ASSERT_EQ(m_dialogs->opened[0].filters.size(), 1u);
    EXPECT_EQ(m_dialogs->opened[0].filters[0].name, "Audio / Video");
    EXPECT_THAT(m_dialogs->opened[0].filters[0].extensions,
                ::testing::ElementsAre("mp3", "wav", "m4a", "mp4", "mov", "flac", "ogg", "aac", "webm", "mkv", "avi",
                                       "opus", "wma", "aiff", "aif", "3gp", "amr", "wmv", "flv", "mpeg", "mpg"));
}

TEST_F(DialogCommandsTest, SaveTextFileWritesExactlyWhereTheDialogSays) {
    const fs::path file = m_dir / "notes";  // no extension is added
    m_dialogs->script(ScriptedDialogs::Answer::path, file);
    m_dialogs->script(ScriptedDialogs::Answer::path, file);
    m_dialogs->script(ScriptedDialogs::Answer::path, m_dir / "empty.txt");

    // Longer than the "short" that follows, so a write without truncation would leave its tail in
    // the file. The accented letters check that the UTF-8 bytes arrive unchanged.
    EXPECT_EQ(save("Talk.txt", "a long first text, ünïcödé").value, Json(true));
    EXPECT_EQ(read_bytes(file), "a long first text, ünïcödé");
    EXPECT_EQ(save("Talk.txt", "short").value, Json(true));
    EXPECT_EQ(read_bytes(file), "short") << "replaced whole";
    EXPECT_EQ(save("Talk.txt", "").value, Json(true));
    // Checked apart from the content, because read_bytes gives "" for a missing file too.
    EXPECT_TRUE(fs::exists(m_dir / "empty.txt"));
    EXPECT_EQ(fs::file_size(m_dir / "empty.txt"), 0u);

    // Three saves used two names, "notes" and "empty.txt"; a leftover temporary file would make it
    // three.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 2)
        << "nothing staged is left";
    ASSERT_EQ(m_dialogs->saved.size(), 3u);
    EXPECT_EQ(m_dialogs->saved[0].default_name, "Talk.txt");
}

TEST_F(DialogCommandsTest, SaveTextFileRepliesFalseWhenCancelledAndTheErrorWhenWritingFails) {
    m_dialogs->script(ScriptedDialogs::Answer::cancel);
    m_dialogs->script(ScriptedDialogs::Answer::close_unanswered);
    // The parent folder is missing and the command must not create it, so the write fails.
    m_dialogs->script(ScriptedDialogs::Answer::path, m_dir / "no such folder" / "a.txt");
    EXPECT_EQ(save("a.txt", "x").value, Json(false));
    EXPECT_EQ(save("a.txt", "x").value, Json(false));

    const Answer failed = save("a.txt", "x");
    EXPECT_FALSE(failed.ok);
    // false is kept for "nothing chosen"; a failed write is an error reply with the system's text
    // as its value.
    EXPECT_EQ(failed.value, Json("No such file or directory (os error 2)"));
}

}  // namespace
}  // namespace orlavinth::test
