// The file, folder and log commands through their command table, with the user's folders in a temporary home
// and the file manager replaced by a recorder.
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app_env/paths.hpp"
#include "base/logging.hpp"
#include "platform/opener.hpp"
#include "shell/logging_setup.hpp"
#include "support/invoke.hpp"
#include "support/temporary_home.hpp"

namespace orlavinth::test {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Initialised before main starts the tests, so the folders they ask for already lie in the
// temporary home. Only the call matters; nothing reads the pointer.
[[maybe_unused]] const auto* const g_home = use_temporary_home();

// The lock lets reveal() run on whichever thread a command uses while the test reads the list.
class RecordingOpener final : public platform::Opener {
public:
    void reveal(const fs::path& path) override {
        const std::lock_guard lock(m_mutex);
        m_revealed.push_back(path);
    }
    // Returns a copy made under the lock, so the caller can compare it while further calls come
    // in.
    std::vector<fs::path> revealed() const {
        const std::lock_guard lock(m_mutex);
        return m_revealed;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<fs::path> m_revealed;
};

// Makes missing parent folders first, since ofstream does not, and replaces old content. The file
// is closed when the statement ends, before a command looks at it.
void write_file(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A fresh folder of one test inside the temporary home.
fs::path work(const std::string& name) {
    const fs::path folder = TemporaryHome::root() / "work" / name;
    // Two tests build the "glob" tree. When both run in one process, the second would otherwise
    // fail in create_symlink on links that already exist.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

class FileCommandsTest : public ::testing::Test {
protected:
    // The commands get the recorder through the Opener interface; m_opener is the same object,
    // kept for reading the calls back.
    FileCommandsTest() { m_app.states().manage(std::shared_ptr<platform::Opener>(m_opener)); }

    Answer call(std::string_view name, Json args = Json::object()) {
        return m_app.call(std::string(name), std::move(args));
    }
    Invoker m_app;
    std::shared_ptr<RecordingOpener> m_opener = std::make_shared<RecordingOpener>();
};

// ---- glob_files ----

// A tree with upper and lower case, links to files and folders, a dangling link, a link loop, a folder named like
// a media file, and a "[" without its "]" in the folder's own name.
fs::path make_media_tree() {
    const fs::path root = work("glob") / "media [2";
    write_file(root / "B.MP3", "x");
    write_file(root / "a.mp3", "x");
    write_file(root / "c.txt", "x");
    write_file(root / "sub" / "d.mp3", "x");
    write_file(root / "sub" / "deeper" / "e.wav", "x");
    // Has the right ending but is a folder, so it must not be listed.
    fs::create_directories(root / "zdir.mp3");
    // A relative target counts from the folder holding the link, so this one leads to
    // root/sub/d.mp3. The next one leads nowhere and must not be listed.
    fs::create_symlink("sub/d.mp3", root / "link.mp3");
    fs::create_symlink("missing.mp3", root / "dangling.mp3");
    fs::create_symlink(".", root / "loop");
    // From sub/deeper, two levels up is the root again: a second loop, this time from the bottom
    // of the tree.
    fs::create_symlink("../..", root / "sub" / "deeper" / "back");
    return root;
}

TEST_F(FileCommandsTest, GlobFilesListsMatchingFilesInWalkOrder) {
    const fs::path root = make_media_tree();
    const std::string r = root.string();
    struct Case {
        const char* name;
        Json patterns;
        bool recursive;
        std::vector<std::string> expected;
    };
    // The vectors are compared in order. Names sort by byte value, so "B.MP3" (66) comes before
    // "a.mp3" (97). link.mp3 and sub/d.mp3 are the same file and both appear: links to files are
    // listed under their own name, and only folders are kept from being walked twice.
    const std::vector<Case> cases{
        {"top level only, case matters", {".mp3"}, false, {r + "/a.mp3", r + "/link.mp3"}},
        {"the empty ending matches every file",
         {""},
         false,
         {r + "/B.MP3", r + "/a.mp3", r + "/c.txt", r + "/link.mp3"}},
        {"upper case ending", {".MP3"}, false, {r + "/B.MP3"}},
        {"no endings", Json::array(), true, {}},
        {"every level, loops walked once",
         {".mp3", ".wav"},
         true,
         {r + "/a.mp3", r + "/link.mp3", r + "/sub/d.mp3", r + "/sub/deeper/e.wav"}},
    };
    for (const Case& c : cases) {
        const Answer reply = call("glob_files", {{"folder", r}, {"patterns", c.patterns}, {"recursive", c.recursive}});
        ASSERT_TRUE(reply.ok) << c.name << ": " << reply.value;
        EXPECT_EQ(reply.value.get<std::vector<std::string>>(), c.expected) << c.name;
    }
}

TEST_F(FileCommandsTest, GlobFilesKeepsARelativeFolderRelativeAndAnswersEmptyForAMissingOne) {
    const fs::path root = make_media_tree();
    // Relative to the current folder. The reply has to start with this same text and not with the
    // absolute path.
    const std::string relative = fs::relative(root).string();
    const Answer reply = call("glob_files", {{"folder", relative}, {"patterns", {".wav"}}, {"recursive", true}});
    ASSERT_TRUE(reply.ok);
    EXPECT_THAT(reply.value.get<std::vector<std::string>>(), ElementsAre(relative + "/sub/deeper/e.wav"));

    // A missing folder is a success with an empty list, even with the ending that matches every
    // file.
    const Answer missing =
        call("glob_files", {{"folder", (root / "nothing here").string()}, {"patterns", {""}}, {"recursive", true}});
    ASSERT_TRUE(missing.ok);
    EXPECT_THAT(missing.value.get<std::vector<std::string>>(), IsEmpty());
}

// ---- move_file ----

// Big enough to take several reads, with every byte value in it.
std::string sample_bytes() {
    std::string bytes;
    // 3145745 bytes; the odd 17 keeps the size off any round buffer length. 7 shares no factor
    // with 256, so each run of 256 bytes holds every value once, zero and line ends included.
    for (int i = 0; i < 3 * (1 << 20) + 17; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
    return bytes;
}

TEST_F(FileCommandsTest, MoveFileAcrossFileSystemsKeepsTheData) {
    struct stat shm {};
    struct stat here {};
    const fs::path target_folder = work("move-across");
    // rename() cannot cross file systems, so the command has to copy and then delete. With equal
    // device numbers a plain rename would do and this path would go untested.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(target_folder.c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "/dev/shm is not another file system here";

    // /dev/shm is shared by the whole system and lies outside the temporary home, so the process
    // id keeps parallel test runs apart.
    const fs::path src = fs::path("/dev/shm") / ("orlavinth-move-test-" + std::to_string(::getpid()));
    struct RemoveAtEnd {
        fs::path file;
        // Runs when an exception or a failed check ends the test early as well. The error_code
        // form does not throw on failure, and a file already moved away is no error.
        ~RemoveAtEnd() {
            std::error_code ec;
            fs::remove(file, ec);
        }
    } const cleanup{src};
    const std::string bytes = sample_bytes();
    // The order matters: the first pass needs "new/folders" to be missing, and it leaves behind
    // the file the second pass replaces.
    for (const bool replace : {false, true}) {
        write_file(src, bytes);
        // Mode 0640. A copy is a new file with a mode of its own, so the command has to carry this
        // one over.
        fs::permissions(src, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        const fs::path dst = target_folder / "new" / "folders" / "talk.wav";
        if (replace) write_file(dst, "an older, longer file that must go completely away");

        const Answer reply = call("move_file", {{"src", src.string()}, {"dst", dst.string()}});
        EXPECT_TRUE(reply.ok) << reply.value;
        EXPECT_FALSE(fs::exists(src));
        EXPECT_EQ(read_bytes(dst), bytes) << (replace ? "over an existing file" : "to a new folder");
        EXPECT_EQ(fs::status(dst).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        // Nothing staged is left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(dst.parent_path()), fs::directory_iterator()), 1);
    }
}

TEST_F(FileCommandsTest, MoveFileWithinAFileSystemAndItsErrors) {
    const fs::path folder = work("move");
    write_file(folder / "a.txt", "content");
    // Folder "b" does not exist yet; the command creates it.
    EXPECT_TRUE(
        call("move_file", {{"src", (folder / "a.txt").string()}, {"dst", (folder / "b" / "c.txt").string()}}).ok);
    EXPECT_EQ(read_bytes(folder / "b" / "c.txt"), "content");
    EXPECT_FALSE(fs::exists(folder / "a.txt"));

    const Answer missing =
        call("move_file", {{"src", (folder / "gone.txt").string()}, {"dst", (folder / "d.txt").string()}});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value, Json("No such file or directory (os error 2)"));

    // A plain file stands where the parent folder would have to be, so the target cannot be made.
    // The move has to fail before it touches the source.
    write_file(folder / "blocker", "a file where a folder is needed");
    const Answer blocked = call(
        "move_file", {{"src", (folder / "b" / "c.txt").string()}, {"dst", (folder / "blocker" / "x.txt").string()}});
    EXPECT_FALSE(blocked.ok);
    EXPECT_TRUE(fs::exists(folder / "b" / "c.txt")) << "the source stays";
}

// ---- cleanup_temp_chunk ----

TEST_F(FileCommandsTest, CleanupTempChunkDeletesOnlyInsideTheTemporaryRoot) {
    const fs::path temp = app_env::temp_root();
    const fs::path outside = work("chunks-outside");
    // The case that climbs out passes temp/../up.wav and looks for up.wav here, which relies on
    // the root lying directly in this folder.
    const fs::path system_temp = TemporaryHome::root() / "tmp";
    write_file(outside / "keep.wav", "x");
    fs::create_directories(temp);
    // The path link-out/keep.wav is inside the root by its text, yet leads to a file outside. The
    // links have to be followed before deciding.
    fs::create_symlink(outside, temp / "link-out");
    fs::create_symlink(outside / "keep.wav", temp / "link-to-file.wav");
    // A sibling whose path starts with the root's own text: comparing strings, "/t/app" would also
    // accept "/t/appx/y.wav". Whole path components must match.
    fs::create_directories(temp.string() + "x");

    struct Case {
        const char* name;
        // The file that is created and then checked. In the link cases it is the target, while
        // `path` names the way through the link.
        fs::path file;     // created before the call
        std::string path;  // as the front end gives it
        // Speaks of `file`, not `path`: it is false for link-to-file.wav although the link goes,
        // which is checked after the loop.
        bool deleted;
    };
    const std::vector<Case> cases{
        {"in the dated folder", app_env::day_temp_folder() / "orlavinth_chunk_1.wav",
         (app_env::day_temp_folder() / "orlavinth_chunk_1.wav").string(), true},
        {"in the root itself", temp / "orlavinth_chunk_2.wav", (temp / "orlavinth_chunk_2.wav").string(), true},
        {"spelt with .. but inside", temp / "orlavinth_chunk_3.wav",
         (app_env::day_temp_folder() / ".." / "orlavinth_chunk_3.wav").string(), true},
        {"a link inside is removed, not its target", outside / "keep.wav", (temp / "link-to-file.wav").string(), false},
        {"elsewhere", outside / "keep.wav", (outside / "keep.wav").string(), false},
        {"the shared system folder", system_temp / "shared.wav", (system_temp / "shared.wav").string(), false},
        {"through a link leading out", outside / "keep.wav", (temp / "link-out" / "keep.wav").string(), false},
        {"climbing out with ..", system_temp / "up.wav", (temp / ".." / "up.wav").string(), false},
        {"a folder whose name only begins alike", fs::path(temp.string() + "x") / "y.wav",
         (fs::path(temp.string() + "x") / "y.wav").string(), false},
    };
    for (const Case& c : cases) {
        // Written again for each case, since several share keep.wav and each must start with its
        // file present.
        write_file(c.file, "audio");
        const Answer reply = call("cleanup_temp_chunk", {{"path", c.path}});
        // A refused path gets the same successful null reply as a deletion, so only the disk shows
        // the difference.
        EXPECT_TRUE(reply.ok) << c.name;
        EXPECT_EQ(reply.value, Json()) << c.name;
        EXPECT_EQ(!fs::exists(c.file), c.deleted) << c.name;
    }
    // symlink_status looks at the link itself, so a link left behind would be found even with its
    // target gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "link-to-file.wav"))) << "the link itself went";
}

// ---- the log and the file manager ----

TEST_F(FileCommandsTest, LogCommandsReadAndShowTodaysLog) {
    const fs::path log_file = shell::log_file_path().value();
    // The first half needs the log to be missing; removing a file that is not there is no error.
    fs::remove(log_file);

    const Answer none = call("get_logs");
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.value, Json("No such file or directory (os error 2)"));
    // Without a log file this still succeeds, falling back to the folder that would hold it.
    EXPECT_TRUE(call("show_log_path").ok);

    write_file(log_file, "{\"level\":\"DEBUG\"}\n{\"level\":\"ERROR\"}\n");
    const Answer logs = call("get_logs");
    EXPECT_TRUE(logs.ok);
    // The reply is the file's text as one string: the lines are not parsed, and the DEBUG one is
    // not filtered out.
    EXPECT_EQ(logs.value, Json("{\"level\":\"DEBUG\"}\n{\"level\":\"ERROR\"}\n"));
    EXPECT_TRUE(call("show_log_path").ok);

    // Before the file existed its folder was shown, then the file itself.
    EXPECT_THAT(m_opener->revealed(), ElementsAre(log_file.parent_path(), log_file));
}

TEST_F(FileCommandsTest, OpenPathAndShowTempPathRevealThroughTheFileManager) {
    // The path is handed on without a check that it exists, and the reply is null.
    EXPECT_EQ(call("open_path", {{"path", "/no/such/file.wav"}}).value, Json());
    EXPECT_EQ(call("show_temp_path").value, Json());
    EXPECT_THAT(m_opener->revealed(), ElementsAre(fs::path("/no/such/file.wav"), app_env::day_temp_folder()));
    EXPECT_TRUE(fs::is_directory(app_env::day_temp_folder())) << "made on demand";
}

}  // namespace
}  // namespace orlavinth::test
