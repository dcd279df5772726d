/*
 * Checks the folder and path commands by calling them by name, with JSON arguments, against a
 * temporary home. A call answers with an ok flag and a value, which holds the result or the error.
 * The tests first prepare files, the settings store or PATH, then compare the returned path and
 * often look whether its folder now exists. Some commands only name a folder while others create
 * it, and these checks keep the two apart.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "path_test_support.hpp"
#include "platform/store.hpp"
#include "support/invoke.hpp"
#include "support/temporary_home.hpp"

namespace orlavinth::cmd {
namespace {

namespace fs = std::filesystem;
using platform::Json;

// The desktop's own name for the Documents folder.
[[maybe_unused]] const auto* const g_home = test::use_temporary_home([](const fs::path& root) {
    // The paths expected below contain home/Dokumente, so a command that assumed the English
    // folder name would fail.
    test::write_text(root / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
});

class PathCommandsTest : public ::testing::Test {
protected:
    test::Answer call(std::string_view name, Json args = Json::object()) {
        return m_app.call(std::string(name), std::move(args));
    }
    static fs::path root() { return test::TemporaryHome::root(); }
    static fs::path store_file() { return root() / "config" / "com.orlavinth.app" / "app_config.json"; }

    // GoogleTest builds the fixture anew for each test, so each has its own invoker.
    test::Invoker m_app;
};

TEST_F(PathCommandsTest, ModelsFolderFollowsTheSettingsStore) {
    const Json fallback = (root() / "data" / "Orlavinth" / "models").string();
    struct Case {
        const char* what;
        const char* file;  // null: no store file
        Json expected;
    };
    // A text value is taken as it stands, even for a folder that does not exist; a missing file, a
    // missing key or a number leads to the default.
    const Case cases[] = {
        {"no store file", nullptr, fallback},
        {"text used though missing", R"({"models_folder": "/nowhere/models"})", "/nowhere/models"},
        {"a number is ignored", R"({"models_folder": 5})", fallback},
        {"another key only", R"({"theme": "dark"})", fallback},
    };
    for (const Case& c : cases) {
        // Clears what the case before left, so the case without a file really has none.
        fs::remove_all(store_file().parent_path());
        if (c.file != nullptr) {
            fs::create_directories(store_file().parent_path());
            test::write_text(store_file(), c.file);
        }
        const test::Answer reply = call("get_models_folder");
        EXPECT_TRUE(reply.ok) << c.what << ": " << reply.value;
        EXPECT_EQ(reply.value, c.expected) << c.what;
        EXPECT_FALSE(fs::exists(c.expected.get<std::string>())) << c.what << ": the folder is not created";
    }

    // While the store is open its unsaved value counts.
    fs::remove_all(store_file().parent_path());
    // The file was removed and set is not followed by a save here, so /chosen shows that the
    // command reads the open store. The pointer is held until after the call for that reason.
    const std::shared_ptr<platform::Store> store = platform::open_store(store_file()).value();
    store->set("models_folder", "/chosen");
    EXPECT_EQ(call("get_models_folder").value, Json("/chosen"));
}

TEST_F(PathCommandsTest, FoldersOfTheDesktop) {
    EXPECT_EQ(call("get_logs_folder").value, Json((root() / "config" / "com.orlavinth.app").string()));
    const test::Answer recording = call("get_default_recording_path");
    EXPECT_TRUE(recording.ok);
    EXPECT_EQ(recording.value, Json((root() / "home" / "Dokumente" / "Orlavinth").string()));
    EXPECT_FALSE(fs::exists(root() / "home" / "Dokumente" / "Orlavinth")) << "not created";
}

TEST_F(PathCommandsTest, DerivedPaths) {
    const fs::path folder = root() / "media";
    fs::create_directories(folder);
    test::write_text(folder / "talk.txt", "x");

    // talk.txt already exists, so the name gets a number and the file is not overwritten.
    EXPECT_EQ(call("get_path_dst", {{"src", (folder / "talk.m4a").string()}, {"suffix", ".txt"}}).value,
              Json((folder / "talk (1).txt").string()));
    // A root path has no last component to derive a name from, so the call fails.
    const test::Answer no_name = call("get_path_dst", {{"src", "/"}, {"suffix", ".txt"}});
    EXPECT_FALSE(no_name.ok);
    EXPECT_EQ(no_name.value, Json("filename"));

    // Only the last extension is replaced, b.c.wav giving b.c.txt, and nothing under /a has to
    // exist.
    const test::Answer save = call("get_save_path", {{"srcPath", "/a/b.c.wav"}, {"targetExt", "txt"}});
    EXPECT_TRUE(save.ok);
    EXPECT_EQ(save.value.dump(), R"({"name":"b.c.txt","path":"/a/b.c.txt"})") << "members in this order";
    // An extension with a separator in it could lead out of the source's folder.
    EXPECT_FALSE(call("get_save_path", {{"srcPath", "/a/b.wav"}, {"targetExt", "../x"}}).ok);

    const std::regex stamp(R"(\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}\.wav)");
    const test::Answer temp = call("get_temp_path", {{"ext", "wav"}});
    ASSERT_TRUE(temp.ok);
    const fs::path temp_path = temp.value.get<std::string>();
    EXPECT_TRUE(std::regex_match(temp_path.filename().string(), stamp)) << temp_path;
    // The file lies two folders below tmp, the inner one with the orlavinth_temp_ prefix. Calling
    // rfind with position 0 tests only the start of the name.
    EXPECT_EQ(temp_path.parent_path().parent_path().parent_path(), root() / "tmp");
    EXPECT_EQ(temp_path.parent_path().filename().string().rfind("orlavinth_temp_", 0), 0u) << temp_path;

    const fs::path custom = root() / "rec";
    // customPath wins over inDocuments, and its folder exists once the call returns.
    const test::Answer in_custom =
        call("get_temp_path", {{"ext", "wav"}, {"inDocuments", true}, {"customPath", custom.string()}});
    ASSERT_TRUE(in_custom.ok);
    EXPECT_EQ(fs::path(in_custom.value.get<std::string>()).parent_path(), custom);
    EXPECT_TRUE(fs::is_directory(custom));

    // Without customPath the flag leads to the Documents folder, which must exist afterwards,
    // whereas get_default_recording_path only names it.
    const test::Answer in_documents = call("get_temp_path", {{"ext", "mp3"}, {"inDocuments", true}});
    ASSERT_TRUE(in_documents.ok);
    EXPECT_EQ(fs::path(in_documents.value.get<std::string>()).parent_path(),
              root() / "home" / "Dokumente" / "Orlavinth");
    EXPECT_TRUE(fs::is_directory(root() / "home" / "Dokumente" / "Orlavinth"));
}

TEST_F(PathCommandsTest, FfmpegPathIsTextOrEmpty) {
    const fs::path bin = root() / "bin";
    fs::create_directories(bin);
    test::write_text(bin / "ffmpeg", "#!/bin/sh\n");
    // Sets the mode to 0750, because a file made by write_text is not normally executable.
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    {
        // PATH holds only this folder, so an ffmpeg installed on the system cannot be found
        // instead. The end of the block restores the old value.
        test::ScopedEnv path("PATH", bin.string());
        EXPECT_EQ(call("get_ffmpeg_path").value, Json((bin / "ffmpeg").string()));
    }
    {
        test::ScopedEnv path("PATH", (root() / "no-bin").string());
        const test::Answer missing = call("get_ffmpeg_path");
        EXPECT_TRUE(missing.ok) << "a missing ffmpeg is not an error";
        EXPECT_EQ(missing.value, Json(""));
    }
}

}  // namespace
}  // namespace orlavinth::cmd
