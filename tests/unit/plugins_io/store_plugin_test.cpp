/*
 * Drives the store plug-in's commands by name through an Invoker, with its files kept in a
 * temporary folder. A load or get_store call answers with a numeric resource id, which the later
 * get, set, has, save, reset and clear calls pass back. Several ids, and the core's own Store
 * object, can refer to one store, so the tests write through one and read through another.
 * Destroying the Invoker stands for the application ending, and a second one on the same folder
 * stands for the restart.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/plugins/resource_table.hpp"
#include "platform/plugins/store_plugin.hpp"
#include "platform/store.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

namespace fs = std::filesystem;

class StorePluginTest : public ::testing::Test {
protected:
    // Builds a new application on the same folder at each call, which is how a test restarts it.
    // The callback holds its own copy of the folder path and so does not depend on the fixture.
    std::unique_ptr<Invoker> start_app() {
        platform::plugins::StoreContext context{[folder = folder()]() -> Result<fs::path> { return folder; }};
        return std::make_unique<Invoker>(Invoker::Setup{
            .plugins = {platform::plugins::store_plugin(context), platform::plugins::resources_module()}});
    }
    // The fixture names this folder but does not create it, so saving a store has to make the
    // missing parents.
    fs::path folder() const { return m_dir.path() / "config" / "com.orlavinth.app"; }

    // Outlives the applications, which are locals of the test bodies, so a write made while one
    // shuts down still has its folder.
    TempDir m_dir;
};

TEST_F(StorePluginTest, RefusesMalformedArgumentsAndPathsOutsideItsFolder) {
    auto app = start_app();
    // A valid id is obtained first, so that the rows using it fail because of the argument under
    // test and not because of the id.
    const Json rid = app->call("plugin:store|load", {{"path", "ok.json"}}).value;
    ASSERT_TRUE(rid.is_number()) << rid;
    struct Case {
        // The bare command name; the loop adds the `plugin:store|` prefix.
        const char* command;
        Json args;
        std::string error;
    };
    // Each row breaks one thing and leaves the rest well formed. For example, `set` with an id and
    // a value lacks just the key, while `clear` has an id of the right type that names no
    // resource.
    const Case cases[] = {
        {"load", Json::object(), "invalid args `path` for command `load`: command load missing required key path"},
        {"load", {{"path", "/etc/app.json"}}, "a store path must be relative: /etc/app.json"},
        {"load", {{"path", "../elsewhere.json"}}, "a store path must not contain `..`: ../elsewhere.json"},
        {"load", {{"path", "dir/"}}, "a store path must name a file"},
        {"load",
         {{"path", "a.json"}, {"options", {{"defaults", 5}}}},
         "invalid args `options` for command `load`: defaults must be an object"},
        {"load",
         {{"path", "a.json"}, {"options", {{"autoSave", "soon"}}}},
         "invalid args `options` for command `load`: autoSave must be a boolean or a number of milliseconds"},
        {"get_store",
         {{"path", 1}},
         "invalid args `path` for command `get_store`: invalid type: integer `1`, expected a string"},
        {"set",
         {{"rid", rid}, {"value", 1}},
         "invalid args `key` for command `set`: command set missing required key key"},
        {"set",
         {{"rid", rid}, {"key", "k"}},
         "invalid args `value` for command `set`: command set missing required key value"},
        {"get",
         {{"rid", rid}, {"key", 7}},
         "invalid args `key` for command `get`: invalid type: integer `7`, expected a string"},
        {"has", {{"key", "k"}}, "invalid args `rid` for command `has`: command has missing required key rid"},
        {"clear", {{"rid", 999}}, "resource id 999 is invalid"},
    };
    for (const Case& c : cases) {
        const Answer a = app->call(std::string("plugin:store|") + c.command, c.args);
        EXPECT_FALSE(a.ok) << c.command << " " << c.args.dump();
        EXPECT_EQ(a.value, Json(c.error)) << c.command << " " << c.args.dump();
    }
    EXPECT_FALSE(fs::exists(m_dir.path() / "elsewhere.json"));
    // Ids belong to the window that loaded them: the same number that is valid for the default
    // window is unknown to "pip".
    EXPECT_EQ(app->call("plugin:store|get", {{"rid", rid}, {"key", "k"}}, "pip").value,
              Json("resource id " + rid.dump() + " is invalid"))
        << "another window's id";
    // The id and key are well formed, so the refusal can come only from the unknown command name.
    EXPECT_EQ(app->call("plugin:store|delete", {{"rid", rid}, {"key", "k"}}).value,
              Json("Command plugin:store|delete not found"));
}

TEST_F(StorePluginTest, KeepsValuesAndDefaultsAcrossARestart) {
    {
        auto app = start_app();
        // get_store looks up a store that is already loaded and does not load one itself; null
        // means there is none.
        EXPECT_EQ(app->call("plugin:store|get_store", {{"path", "prefs.json"}}).value, Json(nullptr)) << "not loaded";
        const Answer loaded =
            app->call("plugin:store|load", {{"path", "prefs.json"}, {"options", {{"defaults", {{"theme", "light"}}}}}});
        ASSERT_TRUE(loaded.ok) << loaded;
        const Json rid = loaded.value;
        // The reply is a pair of value and found flag. The default counts as found, giving
        // ["light", true], while an absent key gives [null, false].
        EXPECT_EQ(app->call("plugin:store|get", {{"rid", rid}, {"key", "theme"}}).value, Json::array({"light", true}));
        EXPECT_EQ(app->call("plugin:store|get", {{"rid", rid}, {"key", "zoom"}}).value, Json::array({nullptr, false}));
        EXPECT_TRUE(app->call("plugin:store|set", {{"rid", rid}, {"key", "zoom"}, {"value", {{"level", 1.5}}}}).ok);
        EXPECT_TRUE(app->call("plugin:store|set", {{"rid", rid}, {"key", "theme"}, {"value", "dark"}}).ok);
        // A stored null is still an entry, so `has` answers true; the flag in get's reply is what
        // tells it from an absent key.
        EXPECT_TRUE(app->call("plugin:store|set", {{"rid", rid}, {"key", "nothing"}, {"value", nullptr}}).ok);
        EXPECT_EQ(app->call("plugin:store|has", {{"rid", rid}, {"key", "nothing"}}).value, Json(true));

        // Another id of the same store sees the same values.
        const Json again = app->call("plugin:store|get_store", {{"path", "prefs.json"}}).value;
        ASSERT_TRUE(again.is_number());
        // Each of these two calls handed out its own id, although both refer to one store.
        EXPECT_NE(again, rid);
        EXPECT_EQ(app->call("plugin:store|get", {{"rid", again}, {"key", "zoom"}}).value,
                  Json::parse(R"([{"level":1.5},true])"));
        EXPECT_TRUE(app->call("plugin:store|save", {{"rid", rid}}).ok);
        // Reads the file directly, so the save must have reached the disk by the time its reply
        // came.
        EXPECT_EQ(Json::parse(std::ifstream(folder() / "prefs.json"))["theme"], Json("dark"));
        // Set after the explicit save, so that save cannot have written it.
        EXPECT_TRUE(app->call("plugin:store|set", {{"rid", rid}, {"key", "unsaved"}, {"value", 1}}).ok);
    }  // the application ends: what was not saved yet is written now
    EXPECT_EQ(Json::parse(std::ifstream(folder() / "prefs.json"))["unsaved"], Json(1));

    auto app = start_app();
    // Loaded without defaults, so "dark" and 1 below can come only from the file.
    const Json rid = app->call("plugin:store|load", {{"path", "prefs.json"}}).value;
    EXPECT_EQ(app->call("plugin:store|get", {{"rid", rid}, {"key", "theme"}}).value, Json::array({"dark", true}));
    EXPECT_EQ(app->call("plugin:store|get", {{"rid", rid}, {"key", "unsaved"}}).value, Json::array({1, true}));

    // Loads the store that is already open a second time, now with defaults and overrideDefaults
    // set. The values are then checked through the older id.
    const Json with_defaults =
        app->call("plugin:store|load", {{"path", "prefs.json"},
                                        {"options", {{"defaults", {{"theme", "light"}}}, {"overrideDefaults", true}}}})
            .value;
    EXPECT_TRUE(app->call("plugin:store|reset", {{"rid", with_defaults}}).ok);
    // Reset returns to the defaults: theme goes from "dark" to "light", and zoom, which has no
    // default, disappears.
    EXPECT_EQ(app->call("plugin:store|get", {{"rid", rid}, {"key", "theme"}}).value, Json::array({"light", true}));
    EXPECT_EQ(app->call("plugin:store|has", {{"rid", rid}, {"key", "zoom"}}).value, Json(false));
    EXPECT_TRUE(app->call("plugin:store|clear", {{"rid", rid}}).ok);
    // Unlike reset, clear leaves a key absent even when it has a default.
    EXPECT_EQ(app->call("plugin:store|has", {{"rid", rid}, {"key", "theme"}}).value, Json(false));
}

TEST_F(StorePluginTest, SharesTheSettingsStoreWithTheCore) {
    auto app = start_app();
    const std::shared_ptr<platform::Store> core = platform::open_store(folder() / "app_config.json").value();
    // No save is requested, so the plug-in's read below relies on both sides sharing one store in
    // memory.
    core->set("models_folder", "/models");
    const Json rid = app->call("plugin:store|load", {{"path", "app_config.json"}}).value;
    EXPECT_EQ(app->call("plugin:store|get", {{"rid", rid}, {"key", "models_folder"}}).value,
              Json::array({"/models", true}));
    EXPECT_TRUE(app->call("plugin:store|set", {{"rid", rid}, {"key", "models_folder"}, {"value", "/elsewhere"}}).ok);
    // The opposite direction: a value set through the plug-in is seen by the core without
    // reopening the store.
    EXPECT_EQ(core->get("models_folder"), Json("/elsewhere"));
}

}  // namespace
}  // namespace orlavinth::test
