// Files of the profile that anyone may have edited: the settings store and the validation stamps read back value by
// value, a value of the wrong type falling back alone and named once in the log. (The window places: in the
// desktop plug-ins' tests.)
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app_env/paths.hpp"
#include "base/logging.hpp"
#include "base/saved_json.hpp"
#include "engines/validation_stamps.hpp"
#include "path_test_support.hpp"
#include "platform/store.hpp"
#include "support/log_file.hpp"
#include "support/temporary_home.hpp"

namespace orlavinth {
namespace {

namespace fs = std::filesystem;

[[maybe_unused]] const auto* const g_home = test::use_temporary_home();

// The warnings of one stretch of logging, as {path, value, error} of each.
class Warnings {
public:
    explicit Warnings(fs::path file) : m_log(std::move(file)) {}

    std::vector<Json> seen() const {
        std::vector<Json> out;
        for (const Json& event : m_log.events()) {
            if (event["level"] != "WARN") continue;
            Json fields = event["fields"];
            fields.erase("message");
            out.push_back(std::move(fields));
        }
        return out;
    }

private:
    test::LogFile m_log;
};

fs::path fresh_folder(const std::string& name) {
    fs::path folder = test::TemporaryHome::root() / "cases" / name;
    fs::create_directories(folder);
    return folder;
}

TEST(SavedJson, WarningsBeforeLoggingWaitForItAndEachIsGivenOnce) {
    const fs::path folder = fresh_folder("held");
    const SavedJson saved(folder / "places.json", "orlavinth::test");
    logging::reset_logging_for_tests();
    // Read before logging started, as the window places are, and read again.
    const Json doc = saved.parse_object(R"({"main": {"maximized": "yes", "width": 900}})");
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(saved.member<bool>(doc["main"], "maximized", "main").has_value());
        EXPECT_EQ(saved.member<int>(doc["main"], "width", "main"), 900);
    }
    Warnings log(folder / "log.txt");
    log_held_saved_json_warnings();
    EXPECT_FALSE(saved.member<bool>(doc["main"], "maximized", "main").has_value());
    EXPECT_EQ(saved.member_or(doc["main"], "fullscreen", true, "main"), true) << "a missing value is no warning";
    EXPECT_EQ(saved.parse_object("[1]"), Json::object());
    EXPECT_EQ(saved.parse_object("{cut"), Json::object());
    const std::string path = (folder / "places.json").string();
    std::vector<Json> seen = log.seen();
    ASSERT_EQ(seen.size(), 3U);
    // The parser's own words, without the library's exception id.
    EXPECT_TRUE(seen[2]["error"].get<std::string>().starts_with("parse error at line 1, column 2: ")) << seen[2];
    seen[2].erase("error");
    const std::vector<Json> expected = {
        {{"path", path}, {"value", "main.maximized"}, {"error", "invalid type: string \"yes\", expected a boolean"}},
        {{"path", path}, {"error", "invalid type: sequence, expected a map"}},
        {{"path", path}},
    };
    EXPECT_EQ(seen, expected);
}

// The settings store: the core reads only `models_folder`. A value of another type leaves the default folder in
// use, once named in the log; the store keeps every value as it is and is not moved aside.
TEST(SavedFiles, ASettingOfTheWrongTypeFallsBackAloneAndIsLogged) {
    const fs::path config = test::TemporaryHome::root() / "config" / "com.orlavinth.app";
    const fs::path store = config / "app_config.json";
    const fs::path fallback = test::TemporaryHome::root() / "data" / "Orlavinth" / "models";
    fs::create_directories(config);
    const struct {
        const char* value;
        fs::path folder;
        const char* error;  // "" for none
    } cases[] = {
        {R"("/my/models")", "/my/models", ""},
        {"5", fallback, "invalid type: integer `5`, expected a string"},
        {"null", fallback, "invalid type: null, expected a string"},
        {"true", fallback, "invalid type: boolean `true`, expected a string"},
        {R"(["/my/models"])", fallback, "invalid type: sequence, expected a string"},
        {R"({"path": "/my/models"})", fallback, "invalid type: map, expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string text = std::string(R"({"theme": "dark", "models_folder": )") + c.value + "}";
        test::write_text(store, text);
        std::vector<Json> seen;
        {
            Warnings log(fresh_folder(std::string("store ") + c.value) / "log.txt");
            for (int lookup = 0; lookup < 2; ++lookup) {
                Result<fs::path> folder = app_env::models_folder_path();
                ASSERT_TRUE(folder.ok());
                EXPECT_EQ(*folder, c.folder);
            }
            seen = log.seen();
        }
        EXPECT_EQ(test::read_text(store), text);
        std::vector<Json> expected;
        if (*c.error != '\0')
            expected.push_back({{"path", store.string()}, {"value", "models_folder"}, {"error", c.error}});
        EXPECT_EQ(seen, expected);
    }
}

// A stamp of the wrong type is no stamp (its model is validated once more); the others stand.
TEST(SavedFiles, AStampOfTheWrongTypeIsLeftOutAndLogged) {
    const fs::path folder = fresh_folder("stamps");
    const struct {
        const char* name;
        const char* text;  // null: no file
        std::map<std::string, std::string> stamps;
        std::vector<std::string> named;  // by the warnings; "" for the whole file
    } cases[] = {
        {"sound", R"({"a": "1:2;", "b": "3:4;"})", {{"a", "1:2;"}, {"b", "3:4;"}}, {}},
        {"values of every other type",
         R"({"a": "1:2;", "n": 5, "f": 1.5, "z": null, "t": true, "l": ["1:2;"], "m": {"s": "1:2;"}})",
         {{"a", "1:2;"}},
         {"n", "f", "z", "t", "l", "m"}},
        {"a list", R"(["1:2;"])", {}, {""}},
        {"a text", R"("1:2;")", {}, {""}},
        {"cut short", R"({"a": "1:2;", "b": "3:)", {}, {""}},
        {"missing", nullptr, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / (std::string(c.name) + ".json");
        if (c.text != nullptr) test::write_text(file, c.text);
        std::vector<Json> seen;
        {
            Warnings log(folder / (std::string(c.name) + ".log"));
            EXPECT_EQ(engines::read_stamps(file), c.stamps);
            seen = log.seen();
        }
        std::vector<std::string> named;
        for (const Json& w : seen) {
            EXPECT_EQ(w["path"], file.string());
            named.push_back(w.value("value", ""));
        }
        EXPECT_EQ(named, c.named);
    }
}

}  // namespace
}  // namespace orlavinth
