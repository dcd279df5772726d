/*
 * Drives the window commands through a test invoker against two fake windows, then checks both the
 * answers and what the fakes recorded. The fixture builds the fakes first and gives the invoker
 * their address, so each test starts with a visible, resizable `main` and a hidden, fixed-size
 * `dict`. A command goes from `call` through the invoker to the module, which picks its window
 * from the sender or from a `label` argument. Tests write to the fakes' state, scale or monitor
 * directly to set up a case, and read the same fields to see the outcome.
 */
#include <gtest/gtest.h>

#include "platform/plugins/window_module.hpp"
#include "plugins_desktop/fakes.hpp"
#include "support/invoke.hpp"

namespace orlavinth::platform::plugins {
namespace {

using testing::FakeWindow;

class WindowModule : public ::testing::Test {
protected:
    WindowModule() {
        // The pointer is kept while a second window is added, so the collection of fakes must not
        // move its windows as it grows.
        main = &windows.add("main");
        pill = &windows.add("dict");
        // These flags differ from those of `main`, which lets the tests tell which of the two
        // windows answered.
        pill->state.visible = false;
        pill->state.resizable = false;
        pill->state.always_on_top = true;
    }
    // `from` is the label of the sending window. It defaults to `main`, so a test names the sender
    // only where that matters.
    test::Answer call(const std::string& command, Json args = Json::object(), const std::string& from = "main") {
        return h.call("plugin:window|" + command, std::move(args), from);
    }

    // Declared before `h`, so the windows are built first and destroyed last, and the address the
    // invoker holds stays valid for its whole life.
    testing::FakeWindows windows;
    test::Invoker h{{.plugins = {window_module()}, .windows = &windows}};
    FakeWindow* main;
    FakeWindow* pill;
};

TEST_F(WindowModule, ActsOnTheCallingWindowUnlessALabelNamesAnother) {
    EXPECT_TRUE(call("hide", Json::object(), "dict").ok);
    EXPECT_EQ(pill->calls, std::vector<std::string>{"hide"});
    EXPECT_TRUE(main->calls.empty());

    // Sent from `main`, but the label wins over the sender: `dict` gets the call and the list of
    // `main` stays empty.
    EXPECT_TRUE(call("show", {{"label", "dict"}}).ok);
    EXPECT_EQ(pill->calls.back(), "show");
    EXPECT_TRUE(main->calls.empty());

    // An unknown label is an error and does not fall back to the sending window.
    const auto missing = call("show", {{"label", "nope"}});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value, "window not found: nope");
}

TEST_F(WindowModule, RefusesArgumentsOfTheWrongShapeWithoutActing) {
    const struct {
        std::string command;
        // A `Payload` instead of `Json`, so that a row can carry raw bytes as well as a JSON
        // value.
        Payload args;
        std::string error;
    } cases[] = {
        {"show", Json{{"label", 5}},
         "invalid args `label` for command `show`: invalid type: integer `5`, expected a string"},
        {"set_always_on_top", Json::object(),
         "invalid args `value` for command `set_always_on_top`: command set_always_on_top missing required key value"},
        {"set_ignore_cursor_events", Json{{"value", "yes"}},
         "invalid args `value` for command `set_ignore_cursor_events`: invalid type: string \"yes\", expected a "
         "boolean"},
        {"set_position", Json{{"value", {{"x", 1}, {"y", 2}}}},
         "invalid args `value` for command `set_position`: expected {\"Physical\": {x, y}} or {\"Logical\": {x, y}}"},
        {"set_position", Json{{"value", {{"Physical", {{"x", 1}}}}}},
         "invalid args `value` for command `set_position`: missing field `y`"},
        {"set_position", Json{{"value", {{"Logical", {{"x", "1"}, {"y", 2}}}}}},
         "invalid args `value` for command `set_position`: invalid type: string \"1\", expected f64"},
        {"set_position", Json{{"value", {{"Physical", {{"x", 1e12}, {"y", 2}}}}}},
         "invalid args `value` for command `set_position`: x is out of range"},
        {"monitor_from_point", Json{{"x", 1}},
         "invalid args `y` for command `monitor_from_point`: command monitor_from_point missing required key y"},
        {"show", std::vector<unsigned char>{1, 2}, "invalid args for command `show`: expected a JSON object"},
        {"show", Json::array({1}), "invalid args for command `show`: expected a JSON object"},
    };
    for (const auto& c : cases) {
        auto reply = h.start("plugin:window|" + c.command, c.args);
        // With a wait of zero the answer must be there as soon as `start` returns. The assertion
        // also keeps `get` from blocking on a reply that has not come.
        ASSERT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::ready) << c.command;
        const test::Answer r = reply.get();
        EXPECT_FALSE(r.ok) << c.command;
        EXPECT_EQ(r.value, c.error) << c.command;
    }
    EXPECT_TRUE(main->calls.empty());
}

TEST_F(WindowModule, PlacesByPhysicalOrLogicalPositions) {
    // With a scale of 2 a logical x of 100.4 becomes 200.8 and rounds to 201. Physical values
    // ignore the scale and are only rounded, 7.6 to 8.
    main->scale = 2.0;
    // A position comes in two spellings, the kind as the only key or separate `type` and `data`
    // fields, and both must give the same kind of result.
    const struct {
        Json value;
        PhysicalPoint expected;
    } cases[] = {
        {{{"Physical", {{"x", 100}, {"y", -20}}}}, {100, -20}},
        {{{"Logical", {{"x", 100.4}, {"y", 50}}}}, {201, 100}},
        {{{"type", "Logical"}, {"data", {{"x", 10}, {"y", 10}}}}, {20, 20}},
        {{{"type", "Physical"}, {"data", {{"x", 7.6}, {"y", 0}}}}, {8, 0}},
    };
    for (const auto& c : cases) {
        // Stops at the first refusal, because `position` would still hold the value from the row
        // before.
        ASSERT_TRUE(call("set_position", {{"value", c.value}}).ok) << c.value;
        EXPECT_EQ(main->position, c.expected) << c.value;
    }
}

TEST_F(WindowModule, SwitchesAndFlagsFollowTheWindow) {
    // Both values are sent, since a command that ignored its argument would still pass one of the
    // two checks.
    ASSERT_TRUE(call("set_ignore_cursor_events", {{"value", true}}, "dict").ok);
    EXPECT_TRUE(pill->ignore_cursor);
    ASSERT_TRUE(call("set_ignore_cursor_events", {{"value", false}}, "dict").ok);
    EXPECT_FALSE(pill->ignore_cursor);
    ASSERT_TRUE(call("set_always_on_top", {{"value", false}}, "dict").ok);
    EXPECT_EQ(call("is_always_on_top", Json::object(), "dict").value, false);

    // `dict` answers false to `is_maximizable` although the fixture cleared only its resizable
    // flag, so the first follows from the second.
    const struct {
        const char* command;
        bool main_value;
        bool pill_value;
    } flags[] = {
        {"is_visible", true, false},    {"is_resizable", true, false},  {"is_maximizable", true, false},
        {"is_minimizable", true, true}, {"is_maximized", false, false}, {"is_closable", true, true},
    };
    for (const auto& f : flags) {
        EXPECT_EQ(call(f.command).value, f.main_value) << f.command;
        EXPECT_EQ(call(f.command, {{"label", "dict"}}).value, f.pill_value) << f.command;
    }
}

TEST_F(WindowModule, TogglesMaximiseAndLeavesFixedSizeWindowsAloneOnTheTitleBarToggle) {
    ASSERT_TRUE(call("toggle_maximize").ok);
    EXPECT_TRUE(main->state.maximized);
    ASSERT_TRUE(call("toggle_maximize").ok);
    EXPECT_FALSE(main->state.maximized);
    // The two toggles before this left `main` unmaximised, so the title bar toggle has to maximise
    // it.
    ASSERT_TRUE(call("internal_toggle_maximize").ok);
    EXPECT_TRUE(main->state.maximized);
    // For a window of fixed size the command still answers with success; it just leaves the state
    // as it was.
    ASSERT_TRUE(call("internal_toggle_maximize", Json::object(), "dict").ok);
    EXPECT_FALSE(pill->state.maximized);
}

TEST_F(WindowModule, ReportsGeometryAndMonitorsInTheFrontEndsShapes) {
    // The empty monitor name has to come out as null, and the work area as a nested object with
    // its own position and size.
    main->monitor = MonitorInfo{"", {1920, 0}, {2560, 1440}, {1920, 30}, {2560, 1410}, 1.5};
    EXPECT_EQ(call("outer_position").value, Json({{"x", 10}, {"y", 20}}));
    EXPECT_EQ(call("inner_size").value, Json({{"width", 800}, {"height", 600}}));
    EXPECT_EQ(call("current_monitor").value,
              Json::parse(R"({"name": null, "position": {"x": 1920, "y": 0}, "size": {"width": 2560, "height": 1440},
                              "workArea": {"position": {"x": 1920, "y": 30}, "size": {"width": 2560, "height": 1410}},
                              "scaleFactor": 1.5})"));
    // No monitor was set for `dict`, which is answered with null and not with an error.
    EXPECT_EQ(call("current_monitor", Json::object(), "dict").value, nullptr);
    EXPECT_EQ(call("available_monitors").value.size(), 1u);
    EXPECT_EQ(call("monitor_from_point", {{"x", 100}, {"y", 100}}).value["name"], "Virtual-1");
    // No monitor covers x = -5000, and this too gives null.
    EXPECT_EQ(call("monitor_from_point", {{"x", -5000}, {"y", 100}}).value, nullptr);
    // The windows were added as `main`, then `dict`, so the labels come back sorted and not in the
    // order of creation.
    EXPECT_EQ(call("get_all_windows").value, Json::array({"dict", "main"}));
    EXPECT_EQ(call("theme").value, "dark");
}

TEST_F(WindowModule, DraggingAHiddenWindowFails) {
    EXPECT_TRUE(call("start_dragging").ok);
    const auto hidden = call("start_dragging", Json::object(), "dict");
    EXPECT_FALSE(hidden.ok);
    EXPECT_EQ(hidden.value, "the window is not visible");
}

TEST_F(WindowModule, LeavesOtherModulesCommandsAlone) {
    const Plugin module = window_module();
    // Each key misses in its own way: a command this module does not offer, two other plug-in
    // names, one of which merely begins with `window`, and a bare command without the prefix.
    for (const char* key : {"plugin:window|set_size", "plugin:windows|show", "plugin:webview|show", "show"}) {
        // The reply does nothing, because the module is expected to decline the call and leave the
        // answer to others.
        Invocation inv{key, Json::object(), "main", Reply([](bool, const Json&) {})};
        EXPECT_FALSE(test::plugin_takes(module, h.handle(), inv)) << key;
    }
}

}  // namespace
}  // namespace orlavinth::platform::plugins
