/*
 * Checks the functions that turn a recording's path into other paths: a free name beside it, a
 * name to save under, and a timestamped file in a temp folder. The first two report through
 * Result, so a case tests the success flag before it reads the value. The temp path comes back
 * with no error attached, even when its folder cannot be made. Tests that touch the disk work in a
 * TempDir of their own; the rest compare path text alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "path_test_support.hpp"
#include "shell/derived_paths.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::shell {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Each round asks for a name and then occupies it, so the next round has to move on: "talk.txt",
// then "talk (1).txt", "talk (2).txt" and "talk (3).txt". Numbering starts at 1, and only after
// the plain name is taken.
TEST(FreePathBeside, TakesTheNextFreeNumberedName) {
    TempDir dir;
    const fs::path src = dir / "talk.m4a";
    const std::vector<fs::path> expected = {dir / "talk.txt", dir / "talk (1).txt", dir / "talk (2).txt",
                                            dir / "talk (3).txt"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        Result<fs::path> free = free_path_beside(src, ".txt");
        ASSERT_TRUE(free) << free.error().message();
        EXPECT_EQ(*free, expected[i]);
        EXPECT_EQ(*free_path_beside(src, ".txt"), *free) << "nothing is created, so a second call agrees";
        // Occupy it with something different each time: a file, a folder, a dangling link.
        if (i == 0) test::write_text(*free, "x");
        if (i == 1) fs::create_directory(*free);
        // The target "missing" does not exist, so a check that follows links would call this name
        // free. The last round expects "talk (3).txt", which needs a check that sees the link
        // itself.
        if (i == 2) fs::create_symlink(dir / "missing", *free);
    }
}

// No source here exists on disk, so the names come from the path text. Only the last extension
// goes: "b.c.wav" with ".srt" gives "b.c.srt".
TEST(FreePathBeside, NamesFromTheLastComponent) {
    TempDir dir;
    struct Case {
        fs::path src;
        std::string suffix;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {dir / "b.c.wav", ".srt", dir / "b.c.srt"},
        {dir / ".hidden", "_x.txt", dir / ".hidden_x.txt"},  // a leading dot starts no extension
        {dir / "talk.m4a/", ".txt", dir / "talk.txt"},       // a trailing separator names the same file
        {dir / "sub" / "." / "talk.m4a", ".txt", dir / "sub" / "talk.txt"},
        {"orlavinth-no-such-file.m4a", ".txt", "orlavinth-no-such-file.txt"},  // bare name: relative answer
    };
    for (const Case& c : cases) {
        Result<fs::path> free = free_path_beside(c.src, c.suffix);
        ASSERT_TRUE(free) << c.src;
        EXPECT_EQ(*free, c.expected) << c.src;
    }
}

// None of these sources ends in a usable name: it is empty, "." or "..". The error text is just
// "filename".
TEST(FreePathBeside, FailsWithoutAFileName) {
    for (const fs::path& src : {fs::path("/"), fs::path(""), fs::path(".."), fs::path("/a/.."), fs::path(".")}) {
        Result<fs::path> free = free_path_beside(src, ".txt");
        ASSERT_FALSE(free) << src;
        EXPECT_EQ(free.error().message(), "filename");
    }
}

// An empty extension drops the last one without leaving a dot, so "b.c.wav" becomes "b.c". A
// source without a file name is no error here, unlike in free_path_beside: the name is "Untitled"
// and the path comes back unchanged.
TEST(SavePathFor, ReplacesTheLastExtension) {
    struct Case {
        fs::path src;
        std::string ext;
        std::string name;
        fs::path path;
    };
    const std::vector<Case> cases = {
        {"/a/b.c.wav", "txt", "b.c.txt", "/a/b.c.txt"},
        {"/a/b.c.wav", "", "b.c", "/a/b.c"},
        {"/a/talk", "srt", "talk.srt", "/a/talk.srt"},
        {"/a/.bashrc", "txt", ".bashrc.txt", "/a/.bashrc.txt"},
        {"talk.m4a", "vtt", "talk.vtt", "talk.vtt"},
        {"/", "txt", "Untitled", "/"},
        {"", "txt", "Untitled", ""},
        {"/a/..", "txt", "Untitled", "/a/.."},
    };
    for (const Case& c : cases) {
        Result<SavePath> save = save_path_for(c.src, c.ext);
        ASSERT_TRUE(save) << c.src;
        EXPECT_EQ(save->name, c.name) << c.src << " + " << c.ext;
        EXPECT_EQ(save->path, c.path) << c.src << " + " << c.ext;
    }
}

// A backslash is refused too, whatever separator the platform uses, and the message has to quote
// the refused extension.
TEST(SavePathFor, RefusesAnExtensionWithASeparator) {
    for (const std::string_view ext : {"../../etc/x", "a/b", "a\\b"}) {
        Result<SavePath> save = save_path_for("/a/talk.wav", ext);
        ASSERT_FALSE(save) << ext;
        EXPECT_NE(save.error().message().find(ext), std::string::npos) << save.error().message();
    }
}

TEST(NewTempFilePath, UsesTheDatedFolderOrTheGivenOne) {
    TempDir dir;
    test::ScopedEnv tmpdir("TMPDIR", dir.path().string());
    // A fixed local time makes the names predictable in any time zone, with each part padded to
    // two digits: 3, 5, 7 and 9 become 03, 05, 07 and 09.
    const auto now = test::local_time(2026, 3, 5, 14, 7, 9);

    const fs::path in_day = new_temp_file_path("wav", TempPlace::day_folder, std::nullopt, now);
    EXPECT_EQ(in_day.filename(), "2026-03-05T14-07-09.wav");
    EXPECT_EQ(in_day.parent_path().filename(), "orlavinth_temp_2026-03-05");
    EXPECT_EQ(in_day.parent_path().parent_path(), app_env::temp_root());
    EXPECT_TRUE(fs::is_directory(in_day.parent_path()));
    EXPECT_FALSE(fs::exists(in_day)) << "the file itself is not created";

    // Neither "rec" nor "deeper" exists yet, so the folder check below also shows that missing
    // parents are made.
    const fs::path custom = dir / "rec" / "deeper";
    const fs::path in_custom = new_temp_file_path("mp3", TempPlace::documents, custom, now);
    EXPECT_EQ(in_custom, custom / "2026-03-05T14-07-09.mp3");
    EXPECT_TRUE(fs::is_directory(custom));
    EXPECT_EQ(new_temp_file_path("mp3", TempPlace::documents, custom, now), in_custom)
        << "the same second gives the same path";

    // A custom folder is used only for the documents place.
    EXPECT_EQ(new_temp_file_path("wav", TempPlace::day_folder, custom, now), in_day);
}

// The custom folder would lie below a regular file, so it cannot be created. The path is still
// returned as if it had been, and a caller learns of the trouble only when it opens the file.
TEST(NewTempFilePath, StillAnswersWhenTheFolderCannotBeMade) {
    TempDir dir;
    test::write_text(dir / "file", "x");
    const fs::path custom = dir / "file" / "rec";
    const auto now = test::local_time(2026, 3, 5, 14, 7, 9);
    EXPECT_EQ(new_temp_file_path("wav", TempPlace::documents, custom, now), custom / "2026-03-05T14-07-09.wav");
}

}  // namespace
}  // namespace orlavinth::shell
