/*
 * Checks the path helpers: choosing the models folder from a stored setting, finding a name in a
 * folder or one level below it, and building dated folder and file names. The models folder is
 * worked out from arguments alone, while the search and the dated folders run on real files in a
 * temporary folder. The search also accepts a callback in place of the directory listing, which
 * lets a test script entries and read errors. The dated folders hang below a root that follows
 * TMPDIR, so the variable is set before the root is asked for.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_env/paths.hpp"
#include "path_test_support.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::app_env {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using test::TempDir;

TEST(ModelsFolder, StoreTextElseTheDataFolder) {
    const fs::path data = "/home/u/.local/share";
    const fs::path fallback = "/home/u/.local/share/Orlavinth/models";
    struct Case {
        const char* what;
        std::optional<Json> stored;
        fs::path expected;
    };
    const std::vector<Case> cases = {
        {"no entry", std::nullopt, fallback},
        {"text used as it stands, though missing", Json("/nowhere/my models"), "/nowhere/my models"},
        {"relative text used as it stands", Json("models"), "models"},
        {"a number is ignored", Json(42), fallback},
        {"null is ignored", Json(nullptr), fallback},
        {"an object is ignored", Json{{"path", "/x"}}, fallback},
        {"an empty text counts as unset", Json(""), fallback},
    };
    for (const Case& c : cases) {
        Result<fs::path> folder = models_folder_from(c.stored, data);
        ASSERT_TRUE(folder) << c.what;
        EXPECT_EQ(*folder, c.expected) << c.what;
    }
}

TEST(ModelsFolder, FailsWithoutADataFolder) {
    // A number is no usable setting, so the fallback is needed, and the empty path means that
    // there is no data folder to build it from.
    Result<fs::path> folder = models_folder_from(Json(7), fs::path());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message(), "Can't get data directory");
    ASSERT_NE(folder.error().cause(), nullptr) << "the reason stays in the chain";

    Result<fs::path> stored = models_folder_from(Json("/m"), fs::path());
    ASSERT_TRUE(stored) << "a stored folder needs no data folder";
    EXPECT_EQ(*stored, "/m");
}

TEST(FindInFolderOrSubfolders, LooksOneLevelDown) {
    TempDir dir;
    const fs::path base = dir / "models";
    // create_directories makes the last part a folder too. That is enough for these tests, because
    // the search goes by name and finds folders as well as files, as the cases for inner and
    // linked.onnx show.
    fs::create_directories(base / "sherpa-a" / "inner" / "deep.onnx");
    fs::create_directories(base / "sherpa-b");
    test::write_text(base / "sherpa-b" / "tokens.txt", "t");
    test::write_text(base / "top.onnx", "t");
    // An entry that is not a folder: the walk has to step over it when it looks for subfolders.
    test::write_text(base / "plain-file", "t");
    fs::create_directories(dir / "elsewhere" / "linked.onnx");
    fs::create_directory_symlink(dir / "elsewhere", base / "link-to-elsewhere");

    struct Case {
        fs::path base;
        std::string name;
        fs::path expected;
    };
    // A miss is not an error: the result is then simply base / name, even if base itself does not
    // exist. The caller therefore gets a path in each case and has to find out for itself whether
    // something is there.
    const std::vector<Case> cases = {
        {base, "top.onnx", base / "top.onnx"},
        {base, "tokens.txt", base / "sherpa-b" / "tokens.txt"},
        {base, "inner", base / "sherpa-a" / "inner"},
        {base, "deep.onnx", base / "deep.onnx"},  // two levels down is not searched
        {base, "linked.onnx", base / "link-to-elsewhere" / "linked.onnx"},
        {base, "absent", base / "absent"},
        {dir / "no-such-base", "top.onnx", dir / "no-such-base" / "top.onnx"},
    };
    for (const Case& c : cases) EXPECT_EQ(find_in_folder_or_subfolders(c.base, c.name), c.expected) << c.name;
}

// Entries that cannot be looked into are passed over, whoever runs the test (as root, mode 000 does not stop
// reading, so links that lead nowhere stand in for it).
TEST(FindInFolderOrSubfolders, PassesOverEntriesThatCannotBeRead) {
    TempDir dir;
    const fs::path base = dir / "models";
    fs::create_directories(base / "locked");
    test::write_text(base / "locked" / "tokens.txt", "t");
    fs::permissions(base / "locked", fs::perms::none);
    // The two links point at each other, so resolving either one ends in an error, while the
    // dangling link resolves to a path that does not exist. The search meets both kinds of
    // failure.
    fs::create_symlink(base / "loop-b", base / "loop-a");
    fs::create_symlink(base / "loop-a", base / "loop-b");
    fs::create_symlink(dir / "nowhere", base / "dangling");
    fs::create_directories(base / "sherpa");
    test::write_text(base / "sherpa" / "model.onnx", "m");
    EXPECT_EQ(find_in_folder_or_subfolders(base, "model.onnx"), base / "sherpa" / "model.onnx");
    // Gives access back so that an ordinary user can delete the folder's content when the test is
    // over.
    fs::permissions(base / "locked", fs::perms::owner_all);
}

// A read of the listing that fails is skipped like an unreadable entry; one that keeps failing ends the search.
TEST(FindInFolderOrSubfolders, AFailedReadOfTheListingIsSkipped) {
    TempDir dir;
    const fs::path base = dir / "models";
    for (const char* folder : {"a", "b", "c"}) fs::create_directories(base / folder);
    test::write_text(base / "c" / "model.onnx", "m");
    using Read = std::optional<Result<std::string>>;
    // A read has three outcomes: a string is the name of an entry, an Error is one failed read,
    // and nullopt is the end of the listing.
    const Read fail = Result<std::string>(Error("Input/output error"));
    struct Case {
        const char* what;
        std::vector<Read> reads;  // then the end, or failures without end
        bool fails_forever;
        fs::path expected;
    };
    const Case cases[] = {
        {"a failure between entries", {Read("a"), fail, Read("c")}, false, base / "c" / "model.onnx"},
        {"failures first", {fail, fail, Read("b"), Read("c")}, false, base / "c" / "model.onnx"},
        {"a listing that never recovers", {Read("a")}, true, base / "model.onnx"},
    };
    for (const Case& c : cases) {
        std::size_t next = 0;
        int reads_after_end = 0;
        // Hands out one scripted read per call. The names still belong to the real folders made
        // above, where the file is looked up: "failures first" gives two errors, then b without
        // the file, then c with it.
        const NextFolderEntry listing = [&]() -> Read {
            if (next < c.reads.size()) return c.reads[next++];
            if (c.fails_forever) {
                // A bound for the test itself: a walk that never gives up fails instead of hanging.
                if (++reads_after_end > 10'000) return std::nullopt;
                return fail;
            }
            return std::nullopt;
        };
        EXPECT_EQ(find_in_folder_or_subfolders(base, "model.onnx", listing), c.expected) << c.what;
        // A walk that the lambda had to end has pushed the counter to 10,001, while one that gave
        // up by itself stays well below.
        EXPECT_LT(reads_after_end, 10'000) << c.what << ": the walk must give up on a listing that keeps failing";
    }
}

TEST(DayTempFolder, IsDatedInsideThePrivateRootAndFallsBackToIt) {
    TempDir dir;
    // Must come before temp_root(), so that the root is made inside this test's own folder and not
    // in the system's.
    test::ScopedEnv tmpdir("TMPDIR", dir.path().string());
    const fs::path root = temp_root();
    EXPECT_EQ(root.parent_path(), dir.path());

    // The two times are one second apart but lie on different local dates, so the folder name has
    // to change between them.
    const auto march = test::local_time(2026, 3, 5, 23, 59, 59);
    const auto next_day = test::local_time(2026, 3, 6, 0, 0, 0);
    EXPECT_EQ(day_temp_folder(march), root / "orlavinth_temp_2026-03-05");
    EXPECT_EQ(day_temp_folder(next_day), root / "orlavinth_temp_2026-03-06");
    EXPECT_TRUE(fs::is_directory(root / "orlavinth_temp_2026-03-05"));

    // A plain file already holds the name that this day's folder needs, so the folder cannot be
    // made and the root is returned instead.
    const auto blocked = test::local_time(2026, 4, 1, 12, 0, 0);
    test::write_text(root / "orlavinth_temp_2026-04-01", "not a folder");
    EXPECT_EQ(day_temp_folder(blocked), root);
}

TEST(TimestampForFileName, IsLocalTimeWithDashes) {
    // Dashes stand where a time normally has colons, and single digits are padded: 14:07:09
    // becomes 14-07-09.
    EXPECT_EQ(timestamp_for_file_name(test::local_time(2026, 3, 5, 14, 7, 9)), "2026-03-05T14-07-09");
    EXPECT_EQ(timestamp_for_file_name(test::local_time(1999, 12, 31, 0, 0, 0)), "1999-12-31T00-00-00");
}

}  // namespace
}  // namespace orlavinth::app_env
