/*
 * Checks how the per-user private temporary folder is found, created, repaired or replaced. Each
 * test plants something under the expected name in a fresh TempDir, asks for the folder, and then
 * inspects owner, mode and content with calls that do not follow links. What the user owns is
 * narrowed or made anew under the same name, while an entry of another user is left alone and a
 * substitute is used. The last test covers TMPDIR, including the case where no folder can be had.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "path_test_support.hpp"
#include "platform/private_temp.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Plays the other user in the test that needs root. Ownership is set by number, so no account with
// this id has to exist.
constexpr uid_t k_nobody = 65534;

struct Owner {
    uid_t uid;
    mode_t mode;
};

// Uses lstat, so a link reports its own owner and not its target's. The mask keeps the set-id and
// sticky bits along with the permissions, so a comparison with 0700 also fails when one of those
// is set.
Owner owner_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return {st.st_uid, st.st_mode & 07777};
}

// symlink_status does not follow links, so a link to a perfectly private folder is still rejected.
bool is_private_folder(const fs::path& p) {
    const Owner owner = owner_of(p);
    return fs::is_directory(fs::symlink_status(p)) && owner.uid == ::geteuid() && owner.mode == 0700;
}

// The expected name for the effective user; with user id 1000 it is orlavinth-1000 below the base.
fs::path usual_name(const fs::path& base) {
    return base / ("orlavinth-" + std::to_string(::geteuid()));
}

TEST(PrivateTempFolder, IsCreatedPrivateAndReused) {
    TempDir dir;
    Result<fs::path> folder = private_temp_folder_in(dir.path());
    ASSERT_TRUE(folder) << folder.error().message();
    EXPECT_EQ(*folder, usual_name(dir.path()));
    EXPECT_TRUE(is_private_folder(*folder));

    // The file reveals whether the second call reuses the folder or silently recreates it.
    test::write_text(*folder / "kept.wav", "x");
    EXPECT_EQ(*private_temp_folder_in(dir.path()), *folder);
    EXPECT_TRUE(fs::exists(*folder / "kept.wav")) << "a sound folder keeps its files";
}

TEST(PrivateTempFolder, RepairsWhatIsFoundUnderItsName) {
    struct Case {
        const char* what;
        // Puts the obstacle at the expected name; `elsewhere` is a folder outside it that a link
        // can point to.
        void (*plant)(const fs::path& name, const fs::path& elsewhere);
        // True where kept.wav must survive. Rows that never write that file expect false as well.
        bool keeps_content;
    };
    const Case cases[] = {
        {"a read-only wide folder is narrowed",
         [](const fs::path& name, const fs::path&) {
             // create_directory applies the umask, so the mode is set explicitly afterwards. With
             // 0755 others could look but not write, so the content can be kept.
             fs::create_directory(name);
             test::write_text(name / "kept.wav", "x");
             ::chmod(name.c_str(), 0755);
         },
         true},
        {"a folder others could write to is made anew",
         [](const fs::path& name, const fs::path&) {
             // With 0777 anyone could have added files, so the content must go and not just the
             // mode change.
             fs::create_directory(name);
             test::write_text(name / "planted", "x");
             ::chmod(name.c_str(), 0777);
         },
         false},
        {"a link is removed, never followed",
         [](const fs::path& name, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, name); }, false},
        {"a file is replaced", [](const fs::path& name, const fs::path&) { test::write_text(name, "x"); }, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Given mode 0755 so that narrowing a link's target by mistake would show as 0700 in the
        // last check.
        const fs::path elsewhere = dir / "elsewhere";
        fs::create_directory(elsewhere);
        ::chmod(elsewhere.c_str(), 0755);
        const fs::path name = usual_name(dir.path());
        c.plant(name, elsewhere);

        Result<fs::path> folder = private_temp_folder_in(dir.path());
        ASSERT_TRUE(folder) << c.what << ": " << folder.error().message();
        EXPECT_EQ(*folder, name) << c.what;
        EXPECT_TRUE(is_private_folder(*folder)) << c.what;
        EXPECT_EQ(fs::exists(*folder / "kept.wav"), c.keeps_content) << c.what;
        EXPECT_FALSE(fs::exists(*folder / "planted")) << c.what;
        EXPECT_EQ(owner_of(elsewhere).mode, 0755u) << c.what << ": a link target is left alone";
    }
}

TEST(PrivateTempFolder, NeverUsesWhatAnotherUserOwns) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    struct Case {
        const char* what;
        bool link;
    };
    for (const Case c : {Case{"a folder of another user", false}, Case{"a link of another user", true}}) {
        TempDir dir;
        // Empty and writable by everyone, so anything created through the link would succeed and
        // be noticed by the emptiness check.
        const fs::path theirs = dir / "theirs";
        fs::create_directory(theirs);
        ASSERT_EQ(::chown(theirs.c_str(), k_nobody, k_nobody), 0);
        ::chmod(theirs.c_str(), 0777);
        const fs::path name = usual_name(dir.path());
        if (c.link) {
            fs::create_directory_symlink(theirs, name);
        } else {
            // The mode is already 0700, which leaves the owner as the one reason to reject this
            // folder.
            fs::create_directory(name);
            ::chmod(name.c_str(), 0700);
        }
        // lchown changes the link itself; chown would follow it to `theirs` and leave the link
        // owned by root.
        ASSERT_EQ(::lchown(name.c_str(), k_nobody, k_nobody), 0);

        Result<fs::path> folder = private_temp_folder_in(dir.path());
        ASSERT_TRUE(folder) << c.what << ": " << folder.error().message();
        EXPECT_EQ(folder->parent_path(), dir.path()) << c.what;
        EXPECT_NE(*folder, name) << c.what;
        EXPECT_TRUE(is_private_folder(*folder)) << c.what;
        EXPECT_EQ(owner_of(name).uid, k_nobody) << c.what << ": their entry is left as it was";
        EXPECT_TRUE(fs::is_empty(theirs)) << c.what;
        // A second request must find the same substitute, not create another folder beside it.
        EXPECT_EQ(*private_temp_folder_in(dir.path()), *folder) << c.what << ": the substitute is kept";
    }
}

TEST(PrivateTempFolder, FollowsTmpdir) {
    TempDir dir;
    {
        test::ScopedEnv tmpdir("TMPDIR", dir.path().string());
        EXPECT_EQ(private_temp_folder(), usual_name(dir.path()));
    }
    {
        // No private folder can be had: the answer is a place where nothing can be written.
        test::write_text(dir / "file", "x");
        // TMPDIR names a regular file, so no folder can be created below it, even by root.
        test::ScopedEnv tmpdir("TMPDIR", (dir / "file").string());
        const fs::path unusable = private_temp_folder();
        std::error_code ec;
        // The error_code form does not throw; the error it stores is the expected outcome.
        fs::create_directories(unusable / "sub", ec);
        EXPECT_TRUE(ec) << unusable;
    }
}

}  // namespace
}  // namespace orlavinth::platform
