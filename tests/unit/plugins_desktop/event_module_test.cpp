/*
 * Tests of the event commands that pages call: sending, listening and the special handling of
 * close requests. The fixture joins an Invoker to a real EventHub with two attached windows, whose
 * deliveries are collected by label in seen. Commands that send are checked through seen, and
 * those that listen through the answer and the CloseListeners object shared with the plug-in.
 * Listening for an ordinary event only echoes the page's handler, while listening for a close
 * request is recorded for the calling window under an id of its own.
 */
#include <gtest/gtest.h>

#include "platform/event_hub.hpp"
#include "platform/js_literal.hpp"
#include "platform/plugins/event_module.hpp"
#include "support/invoke.hpp"

namespace orlavinth::platform::plugins {
namespace {

class EventModule : public ::testing::Test {
protected:
    // The listeners go into the state registry before any command runs. Each window's callback
    // appends to its own list in seen, and a label gets an entry there only once something is
    // delivered.
    EventModule() {
        h.states().manage(listeners);
        for (const char* label : {"main", "pip"})
            hub.attach_window(label, [this, label](const std::string& literal) { seen[label].push_back(literal); });
    }
    test::Answer call(const std::string& command, Payload args, const std::string& from = "main") {
        return h.call("plugin:event|" + command, std::move(args), from);
    }
    // Builds the text a window should receive, a JSON message wrapped as a JavaScript string
    // literal. The payload is pasted in as it stands, so it must be compact JSON: "null" for
    // e2e:one gives {"event":"e2e:one","payload":null} before quoting.
    static std::string delivered(const char* event, const char* payload) {
        return to_js_string_literal(std::string(R"({"event":")") + event + R"(","payload":)" + payload + "}");
    }

    test::InlineMainLoop loop;
    EventHub hub{loop};
    std::shared_ptr<CloseListeners> listeners = std::make_shared<CloseListeners>();
    CloseListeners& close_listeners = *listeners;
    std::map<std::string, std::vector<std::string>> seen;
    // Declared after the hub because it takes the hub's address, and members are built in the
    // order they are declared.
    test::Invoker h{{.plugins = {event_module()}, .events = &hub}};
};

TEST_F(EventModule, SendsToEveryWindowOrToTheOneNamed) {
    ASSERT_TRUE(call("emit", Json{{"event", "e2e:all"}, {"payload", {{"n", 1}}}}).ok);
    // Sent without a payload, which must arrive as null, and only in the pip window.
    ASSERT_TRUE(call("emit_to", Json{{"target", "pip"}, {"event", "e2e:one"}}).ok);
    EXPECT_EQ(seen["main"], (std::vector<std::string>{delivered("e2e:all", R"({"n":1})")}));
    EXPECT_EQ(seen["pip"],
              (std::vector<std::string>{delivered("e2e:all", R"({"n":1})"), delivered("e2e:one", "null")}));
}

TEST_F(EventModule, RefusesBadArgumentsAndNamesWithoutSending) {
    // Arguments that are an array, or a target that is null, are reported as a missing key and not
    // as a wrong type.
    const struct {
        std::string command;
        Payload args;
        std::string error;
    } cases[] = {
        {"emit", Json{{"event", 5}},
         "invalid args `event` for command `emit`: invalid type: integer `5`, expected a string"},
        {"emit", Json::array({1}), "invalid args `event` for command `emit`: command emit missing required key event"},
        {"emit_to", Json{{"event", "x"}, {"target", nullptr}},
         "invalid args `target` for command `emit_to`: command emit_to missing required key target"},
        {"listen", Json::object(),
         "invalid args `event` for command `listen`: command listen missing required key event"},
    };
    for (const auto& c : cases) {
        const test::Answer r = call(c.command, c.args);
        EXPECT_FALSE(r.ok) << c.command;
        EXPECT_EQ(r.value, c.error) << c.command;
    }
    EXPECT_FALSE(call("emit", Json{{"event", "bad name"}}).ok);
    // This works because nothing above reads seen with [], which would itself insert an empty list
    // for the label.
    EXPECT_TRUE(seen.empty());
}

TEST_F(EventModule, PageListenersAreAcknowledgedWithTheirHandler) {
    EXPECT_EQ(call("listen", Json{{"event", "stop_record"}, {"handler", 4}}).value, 4);
    EXPECT_EQ(call("unlisten", Json{{"event", "stop_record"}, {"handler", 4}}).value, 4);
    // Without a handler there is nothing to echo, so the answer is null and still no error.
    EXPECT_EQ(call("listen", Json{{"event", "stop_record"}}).value, nullptr);
    EXPECT_FALSE(close_listeners.any("main"));
}

TEST_F(EventModule, AWindowsPageDecidesItsClosesWhileItListens) {
    const Json close = {{"event", std::string(k_close_requested_event)}, {"handler", 0}};
    const test::Answer first = call("listen", close, "pip");
    const test::Answer second = call("listen", close, "pip");
    ASSERT_TRUE(first.value.is_number_unsigned()) << first.value;
    ASSERT_TRUE(second.value.is_number_unsigned()) << second.value;
    // Both calls carry handler 0, so distinct answers show that the ids do not come from the
    // handler.
    EXPECT_NE(first.value, second.value);
    EXPECT_TRUE(close_listeners.any("pip"));
    EXPECT_FALSE(close_listeners.any("main"));

    // Another window's unlisten, or one without a usable id, leaves the listener in place.
    const Json event = std::string(k_close_requested_event);
    // The first pair has a valid id but the wrong window; the others have the right window but a
    // string or a negative number. All are answered with null instead of an error.
    for (const auto& [from, id] : {std::pair<std::string, Json>{"main", first.value}, {"pip", "1"}, {"pip", -1}})
        EXPECT_EQ(call("unlisten", Json{{"event", event}, {"eventId", id}}, from).value, nullptr);
    EXPECT_TRUE(close_listeners.any("pip"));

    // pip listened twice, so both ids are handed back before checking that none is left.
    for (const Json& id : {first.value, second.value})
        ASSERT_TRUE(call("unlisten", Json{{"event", event}, {"eventId", id}}, "pip").ok);
    EXPECT_FALSE(close_listeners.any("pip"));

    call("listen", close, "pip");
    // Drops whatever the window still has without needing the ids.
    close_listeners.forget("pip");
    EXPECT_FALSE(close_listeners.any("pip"));
}

}  // namespace
}  // namespace orlavinth::platform::plugins
