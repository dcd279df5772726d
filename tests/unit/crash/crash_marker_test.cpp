// The crash marker commands' file work: the test and the rename aside.
#include <gtest/gtest.h>

#include <fstream>

#include "shell/crash_marker.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::shell {
namespace {

namespace fs = std::filesystem;

// The steps share one folder and build on each other: no marker, an old renamed one, a new one,
// then the rename.
TEST(CrashMarker, IsFoundOnlyAsCrashTxtAndMovedAsideOnce) {
    test::TempDir dir;
    EXPECT_FALSE(crashed_recently(dir.path()));
    std::ofstream(dir / "crash.1.txt") << "older";
    EXPECT_FALSE(crashed_recently(dir.path())) << "the renamed marker is not a recent crash";

    std::ofstream(dir / "crash.txt") << "new";
    EXPECT_TRUE(crashed_recently(dir.path()));

    // crash.1.txt still exists from above, so the rename has to overwrite it.
    ASSERT_TRUE(rename_crash_file(dir.path()).ok());
    EXPECT_FALSE(fs::exists(dir / "crash.txt"));
    std::ifstream renamed(dir / "crash.1.txt");
    std::string text;
    renamed >> text;
    EXPECT_EQ(text, "new") << "the older crash.1.txt is replaced";
    EXPECT_FALSE(crashed_recently(dir.path()));

    // With crash.txt already moved, a second rename returns an error instead of passing as done.
    auto again = rename_crash_file(dir.path());
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message(), "Can't delete file");
}

}  // namespace
}  // namespace orlavinth::shell
