/*
 * Tests of path handling for pages, first the text functions and then the commands built on paths.
 * The text functions work on the characters alone, so the paths used need not exist. The command
 * tests point the home and XDG variables at a temporary folder, so that results are predictable
 * and can be compared with the folders the rest of the application uses.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app_env/paths.hpp"
#include "platform/plugins/path_module.hpp"
#include "platform/plugins/path_text.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::platform::plugins {
namespace {

namespace pt = path_text;

TEST(PathText, NormalizesJoinsAndResolvesLexically) {
    // A trailing slash survives, as "./" and "/x/y/" show. Steps above the root are dropped, while
    // a relative path keeps those it cannot cancel: in "a/../../b" the first ".." removes "a" and
    // the second stays, giving "../b".
    const struct {
        const char* in;
        const char* out;
    } normal[] = {
        {"", "."},
        {".", "."},
        {"./", "./"},
        {"a//b/./c", "a/b/c"},
        {"/a/b/../../..", "/"},
        {"a/../../b", "../b"},
        {"/x/y/", "/x/y/"},
        {"..", ".."},
    };
    for (const auto& c : normal) EXPECT_EQ(pt::normalize(c.in), c.out) << c.in;

    // The ".." cancels "models", the part before it, leaving "/home/u/cache/f.bin".
    EXPECT_EQ(pt::join({"/home/u", "models", "../cache", "f.bin"}), "/home/u/cache/f.bin");
    // join treats a leading slash in a later part as a mere separator, whereas resolve starts
    // afresh from it.
    EXPECT_EQ(pt::join({"a", "/b"}), "a/b");
    EXPECT_EQ(pt::join({"", ""}), ".");

    EXPECT_EQ(pt::resolve({"a", "b"}, "/cwd"), "/cwd/a/b");
    // "/y" discards "/x" and the working folder, then "z/" is added and loses its slash, unlike in
    // normalize.
    EXPECT_EQ(pt::resolve({"/x", "/y", "z/"}, "/cwd"), "/y/z");
    EXPECT_EQ(pt::resolve({}, "/cwd"), "/cwd");
    EXPECT_EQ(pt::resolve({"/.."}, "/cwd"), "/");
}

TEST(PathText, TakesPathsApartOrSaysWhyNot) {
    // A null expectation means the function must fail, which differs from succeeding with an empty
    // text: "file." has an empty extension, while ".bashrc" has none because its only dot comes
    // first. Only the last dot counts, so "c.tar.gz" gives "gz".
    const struct {
        const char* path;
        const char* dirname;  // nullptr: fails
        const char* basename;
        const char* extname;
    } cases[] = {
        {"/a/b/c.tar.gz", "/a/b", "c.tar.gz", "gz"},
        {"/a/b/", "/a", "b", nullptr},
        {"file.", "", "file.", ""},
        {".bashrc", "", ".bashrc", nullptr},
        {"/", nullptr, nullptr, nullptr},
        {"", nullptr, nullptr, nullptr},
        {"a/..", "a", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto d = pt::dirname(c.path);
        const auto b = pt::basename(c.path, std::nullopt);
        const auto e = pt::extname(c.path);
        EXPECT_EQ(d.ok(), c.dirname != nullptr) << c.path;
        // Both sides are tested so that a mismatch, already reported above, does not go on to read
        // a failed result or a null pointer.
        if (d && c.dirname) {
            EXPECT_EQ(*d, c.dirname) << c.path;
        }
        EXPECT_EQ(b.ok(), c.basename != nullptr) << c.path;
        if (b && c.basename) {
            EXPECT_EQ(*b, c.basename) << c.path;
        }
        EXPECT_EQ(e.ok(), c.extname != nullptr) << c.path;
        if (e && c.extname) {
            EXPECT_EQ(*e, c.extname) << c.path;
        }
    }
    EXPECT_EQ(pt::dirname("/").error().message(), "Couldn't get the parent directory");
    EXPECT_EQ(pt::extname("/a/b").error().message(), "Couldn't get the extension of the file");
    EXPECT_EQ(*pt::basename("/m/model.bin", std::string(".bin")), "model");
    EXPECT_EQ(*pt::basename("/m/.bin", std::string(".bin")), ".bin");  // never an empty name
}

// Gives each variable its own folder, named after it, so a resolved path shows which variable it
// came from.
class PathModule : public ::testing::Test {
protected:
    // The old value is saved before it is overwritten, since the environment belongs to the whole
    // process and later tests share it.
    PathModule() {
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"}) {
            if (const char* old = std::getenv(var)) m_saved.emplace_back(var, old);
            ::setenv(var, (m_dir.path() / var).c_str(), 1);
        }
    }
    ~PathModule() override {
        for (const auto& [var, value] : m_saved) ::setenv(var.c_str(), value.c_str(), 1);
    }
    test::Answer call(const std::string& command, Json args) {
        return h.call("plugin:path|" + command, std::move(args));
    }

    test::TempDir m_dir;
    std::vector<std::pair<std::string, std::string>> m_saved;
    // Built before the constructor's body changes the environment, so the module has to read the
    // variables when a command runs.
    test::Invoker h{{.plugins = {path_module()}}};
};

TEST_F(PathModule, ResolvesTheApplicationsFoldersWhereTheRestOfTheAppKeepsThem) {
    const std::string config = (m_dir.path() / "XDG_CONFIG_HOME" / "com.orlavinth.app").string();
    const std::string data = (m_dir.path() / "XDG_DATA_HOME" / "com.orlavinth.app").string();
    // Several numbers lead to the same folder: 13 and 17 share the configuration folder, 14 and 15
    // the data folder.
    const struct {
        int directory;
        std::string expected;
    } cases[] = {
        {13, config},                                                            // AppConfig
        {14, data},                                                              // AppData
        {15, data},                                                              // AppLocalData
        {16, (m_dir.path() / "XDG_CACHE_HOME" / "com.orlavinth.app").string()},  // AppCache
        {17, config},                                                            // AppLog: the daily logs' folder
        {3, (m_dir.path() / "XDG_CONFIG_HOME").string()},                        // Config
        {21, (m_dir.path() / "HOME").string()},                                  // Home
        {12, app_env::temp_root().string()},                                     // Temp: our private temporary root
    };
    for (const auto& c : cases) {
        const auto r = call("resolve_directory", {{"directory", c.directory}});
        // Stops at the first failure, since value would then hold an error text and not a path.
        ASSERT_TRUE(r.ok) << c.directory << ": " << r.value;
        EXPECT_EQ(r.value, c.expected) << c.directory;
    }
    // Ties the page's view to the core's: both must name the same folder, or settings would be
    // looked for in two places.
    EXPECT_EQ(*app_env::config_folder(), config);
    // The extra path is tidied after joining, so "sub/.." vanishes from the result.
    EXPECT_EQ(call("resolve_directory", {{"directory", 13}, {"path", "sub/../.window-state.json"}}).value,
              config + "/.window-state.json");
}

TEST_F(PathModule, RefusesUnknownDirectoriesAndBadArguments) {
    // 0 and 24 fit the number type but name no folder, while 70000 is above its limit of 65535 and
    // is refused earlier, as a bad argument. An absolute path is refused because it would leave
    // the base folder.
    const struct {
        Json args;
        const char* error;
    } cases[] = {
        {{{"directory", 0}}, "unknown base directory 0"},
        {{{"directory", 24}}, "unknown base directory 24"},
        {{{"directory", 70000}},
         "invalid args `directory` for command `resolve_directory`: invalid value: integer `70000`, expected u16"},
        {{{"directory", "AppConfig"}},
         "invalid args `directory` for command `resolve_directory`: invalid type: string \"AppConfig\", expected u16"},
        {{{"directory", 13}, {"path", "/etc"}},
         "invalid args `path` for command `resolve_directory`: must be relative to the base directory"},
    };
    for (const auto& c : cases) {
        const auto r = call("resolve_directory", c.args);
        EXPECT_FALSE(r.ok) << c.args;
        EXPECT_EQ(r.value, c.error) << c.args;
    }
    // A lone string is not accepted as a list with one part.
    const auto join = call("join", {{"paths", "a/b"}});
    EXPECT_EQ(join.value, "invalid args `paths` for command `join`: invalid type: string \"a/b\", expected a sequence");
    EXPECT_EQ(call("basename", {{"path", "/x/y.txt"}, {"ext", ".txt"}}).value, "y");
    EXPECT_EQ(call("is_absolute", {{"path", "rel"}}).value, false);
}

}  // namespace
}  // namespace orlavinth::platform::plugins
