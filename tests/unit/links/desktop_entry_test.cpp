// The desktop entry and mimeapps.list that make the application the handler of orlavinth:// links.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/linux/desktop_entry.hpp"
#include "platform/url_scheme.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::platform {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps each byte as it is on disk. A file that cannot be opened gives an empty string
// rather than an error, so a missing file shows up as a failed comparison with the expected text.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two layers of escaping are checked. Quoting puts a backslash before a double quote, backtick,
// dollar sign or backslash, and the file's own string escaping then doubles each backslash. One
// backslash in a path thus becomes two and then four, and a"b ends up as a\\"b inside the quotes.
// A newline passes through the second layer alone and is written as a single backslash and n.
TEST(DesktopExec, QuotesAndEscapesAsDesktopEntriesRequire) {
    struct Case {
        std::string path;
        std::string in_file;  // the Exec argument as it stands in the file
    };
    // A percent sign is doubled because it starts a field code in Exec, but it does not force
    // quotes: 50% stays bare as 50%%, while "50% off" is quoted for its space. Non-ASCII letters
    // stay bare too.
    const Case cases[] = {
        {"/usr/lib/orlavinth/orlavinth", "/usr/lib/orlavinth/orlavinth"},
        {"/opt/My Apps/orlavinth", R"("/opt/My Apps/orlavinth")"},
        {"/opt/a\"b/orlavinth", R"("/opt/a\\"b/orlavinth")"},
        {"/opt/$HOME/`x`/orlavinth", R"("/opt/\\$HOME/\\`x\\`/orlavinth")"},
        {"/opt/back\\slash/orlavinth", R"("/opt/back\\\\slash/orlavinth")"},
        {"/opt/it's/orlavinth", R"("/opt/it's/orlavinth")"},
        {"/opt/50%/orlavinth", "/opt/50%%/orlavinth"},
        {"/opt/50% off/orlavinth", R"("/opt/50%% off/orlavinth")"},
        {"/opt/line\nbreak/orlavinth", R"("/opt/line\nbreak/orlavinth")"},
        {"/opt/~user;(x)|&<>*?#/orlavinth", R"("/opt/~user;(x)|&<>*?#/orlavinth")"},
        {"/opt/café/orlavinth", "/opt/café/orlavinth"},
    };
    for (const Case& c : cases) {
        auto argument = desktop_entry::exec_argument(c.path);
        // The assertion must come before the dereference below, since a failed result has no
        // argument to compare.
        ASSERT_TRUE(argument.ok()) << c.path;
        EXPECT_EQ(*argument, c.in_file) << c.path;
    }
    // The byte 0xFF cannot occur in UTF-8, so this path has no text form and must be refused
    // instead of being written in a damaged form.
    auto not_text = desktop_entry::exec_argument("/opt/\xFF/orlavinth");
    ASSERT_FALSE(not_text.ok());
    EXPECT_EQ(not_text.error().message(), "tostr");
}

TEST(MimeApps, MakesUsTheDefaultAndKeepsEveryOtherLine) {
    constexpr const char* id = "com.orlavinth.app.desktop";
    constexpr const char* type = "x-scheme-handler/orlavinth";
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    // The rows fix where the line goes: over an existing entry for the type, else at the end of
    // the default section and ahead of the blank line that closes it, else in a new section at the
    // end of the file. Spaces around the equals sign still match, and the same key under Added
    // Associations is left alone.
    const Case cases[] = {
        {"no file yet", "", "[Default Applications]\nx-scheme-handler/orlavinth=com.orlavinth.app.desktop;\n"},
        {"other sections only", "[Added Associations]\ntext/plain=a.desktop;\n",
         "[Added Associations]\ntext/plain=a.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/orlavinth=com.orlavinth.app.desktop;\n"},
        {"an older handler is replaced in place",
         "# mine\n[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/orlavinth = old.desktop;\n"
         "image/png=eog.desktop\n\n[Added Associations]\nx-scheme-handler/orlavinth=old.desktop;\n",
         "# mine\n[Default Applications]\ntext/html=firefox.desktop\n"
         "x-scheme-handler/orlavinth=com.orlavinth.app.desktop;\nimage/png=eog.desktop\n\n[Added Associations]\n"
         "x-scheme-handler/orlavinth=old.desktop;\n"},
        {"added at the end of its section, before the next one",
         "[Default Applications]\ntext/html=firefox.desktop\n\n[Removed Associations]\n",
         "[Default Applications]\ntext/html=firefox.desktop\n"
         "x-scheme-handler/orlavinth=com.orlavinth.app.desktop;\n\n[Removed Associations]\n"},
        {"a similar key is another type", "[Default Applications]\nx-scheme-handler/orlavinthx=a.desktop\n",
         "[Default Applications]\nx-scheme-handler/orlavinthx=a.desktop\n"
         "x-scheme-handler/orlavinth=com.orlavinth.app.desktop;\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop_entry::with_default_application(c.before, type, id), c.after) << c.name;
}

class SchemeRegistration : public ::testing::Test {
protected:
    // Must stay declared before m_places, whose initialiser builds its paths from this folder.
    test::TempDir m_dir;
    // Neither parent folder exists at first, so a test that does not make them also checks that
    // registration creates them.
    SchemeHandlerPlaces m_places{m_dir / "data/applications", m_dir / "config/mimeapps.list"};
};

TEST_F(SchemeRegistration, WritesBothFilesTheFirstTime) {
    ASSERT_TRUE(register_scheme_handler("/usr/lib/orlavinth/orlavinth", "orlavinth", m_places).ok());
    // %u is the field code that the desktop replaces with the link being opened.
    EXPECT_EQ(read(m_places.applications / "com.orlavinth.app.desktop"),
              "[Desktop Entry]\nType=Application\nName=Orlavinth\nExec=/usr/lib/orlavinth/orlavinth %u\n"
              "Terminal=false\nMimeType=x-scheme-handler/orlavinth;\n");
    EXPECT_EQ(read(m_places.mimeapps),
              "[Default Applications]\nx-scheme-handler/orlavinth=com.orlavinth.app.desktop;\n");
}

TEST_F(SchemeRegistration, NamesTheLatestExecutableAndKeepsOtherTypesAndDefaults) {
    fs::create_directories(m_places.mimeapps.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // first registration reads it.
    std::ofstream(m_places.mimeapps) << "[Default Applications]\nmailto=thunderbird.desktop\n";

    // This path needs quotes because of its space; the final entry must show no trace of it.
    ASSERT_TRUE(register_scheme_handler("/old place/orlavinth", "orlavinth", m_places).ok());
    ASSERT_TRUE(register_scheme_handler("/new/orlavinth", "other", m_places).ok());
    // Registering a scheme a second time must not list it twice: both MimeType and the defaults
    // expect one item for each of the two schemes.
    ASSERT_TRUE(register_scheme_handler("/new/orlavinth", "orlavinth", m_places).ok());

    const std::string entry = read(m_places.applications / "com.orlavinth.app.desktop");
    EXPECT_EQ(entry,
              "[Desktop Entry]\nType=Application\nName=Orlavinth\nExec=/new/orlavinth %u\nTerminal=false\n"
              "MimeType=x-scheme-handler/orlavinth;x-scheme-handler/other;\n");
    EXPECT_EQ(
        read(m_places.mimeapps),
        "[Default Applications]\nmailto=thunderbird.desktop\n"
        "x-scheme-handler/orlavinth=com.orlavinth.app.desktop;\nx-scheme-handler/other=com.orlavinth.app.desktop;\n");
}

TEST_F(SchemeRegistration, EditsALinkedMimeappsListWhereItLies) {
    const fs::path kept = m_dir / "dotfiles/mimeapps.list";
    fs::create_directories(kept.parent_path());
    fs::create_directories(m_places.mimeapps.parent_path());
    std::ofstream(kept) << "[Default Applications]\n";
    fs::create_symlink(kept, m_places.mimeapps);

    ASSERT_TRUE(register_scheme_handler("/usr/bin/orlavinth", "orlavinth", m_places).ok());
    // Renaming a new file over the link's path would leave a plain file here and cut the list off
    // from the folder it is kept in.
    EXPECT_TRUE(fs::is_symlink(m_places.mimeapps));
    EXPECT_EQ(read(kept), "[Default Applications]\nx-scheme-handler/orlavinth=com.orlavinth.app.desktop;\n");
}

// A list the user cannot read (one left behind by a program run as root, say) is not replaced by one that holds
// only our line: the registration fails and the list stays as it was.
TEST_F(SchemeRegistration, AListThatCannotBeReadIsLeftAsItWas) {
    if (::geteuid() != 0) GTEST_SKIP() << "a file the test cannot read needs root, to run it as another account";
    constexpr uid_t k_nobody = 65534;
    const fs::path home = m_dir / "home";
    fs::create_directories(home / "config");
    ::chmod(m_dir.path().c_str(), 0711);
    // The other account owns both folders and could therefore replace the list by renaming a new
    // file over it. That leaves the unreadable list itself as the reason to fail.
    ASSERT_EQ(::chown(home.c_str(), k_nobody, k_nobody), 0);
    ASSERT_EQ(::chown((home / "config").c_str(), k_nobody, k_nobody), 0);
    const std::string before = "[Default Applications]\nx-scheme-handler/https=firefox.desktop;\n";
    const fs::path list = home / "config/mimeapps.list";
    std::ofstream(list) << before;
    ::chmod(list.c_str(), 0600);
    const SchemeHandlerPlaces places{home / "data/applications", list};

    // The change of account happens in a child because it cannot be undone; the parent stays root,
    // so it can still read the list afterwards.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The user ID goes last, because a process that has given up root may no longer change its
        // groups. Using _exit skips destructors, so the child does not delete the temporary folder
        // under the parent.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(k_nobody, k_nobody, k_nobody) != 0 ||
            ::setresuid(k_nobody, k_nobody, k_nobody) != 0)
            ::_exit(3);
        // Exit code 3 means that the setup did not work and becomes a skip; 0 and 1 carry the
        // outcome of the registration.
        if (::access(home.c_str(), W_OK | X_OK) != 0) ::_exit(3);
        ::_exit(register_scheme_handler("/usr/bin/orlavinth", "orlavinth", places).ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit code has a meaning only after a normal exit, so a child killed by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "the other account cannot reach the test's folder";
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the registration reports that it could not read the list";
    EXPECT_EQ(read(list), before);
}

}  // namespace
}  // namespace orlavinth::platform
