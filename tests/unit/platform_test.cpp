/*
 * Tests the pieces that carry data between the native side and the web page: string literals for
 * scripts, asset lookup, request parsing, replies and the event hub, together with the built-in
 * configuration and the settings read from the environment. Most of it calls a function and
 * compares the result. Two tests depend on a loop: the release test runs a GLib loop on a thread
 * of its own, and the event test uses a queue that delivers when drained.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "platform/app_config.hpp"
#include "platform/asset_routing.hpp"
#include "platform/bridge_protocol.hpp"
#include "platform/event_hub.hpp"
#include "platform/js_literal.hpp"
#include "platform/linux/main_loop.hpp"
#include "support/fake_app.hpp"

namespace orlavinth::platform {
namespace {

TEST(JsLiteral, EscapesEverythingThatCouldEndTheLiteralOrTheScript) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"line\nbreak\r\t", R"("line\nbreak\r\t")"},
        {"</script><!--", R"("\u003c/script>\u003c!--")"},
        {"sep\u2028para\u2029", R"("sep\u2028para\u2029")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"\x7f", R"("\u007f")"},
        {"ünï 😀", "\"ünï 😀\""},
        {"bad\xff\xc3", "\"bad\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // a UTF-16 surrogate is not UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(to_js_string_literal(c.in), c.out) << c.in;
}

// Reports the thread its destructor runs on. It cannot be copied, because a second destruction
// would set the promise twice, and that throws inside a destructor and ends the process. The
// promise must outlive the object.
class NotesItsEnd {
public:
    explicit NotesItsEnd(std::promise<std::thread::id>& ended_on) : m_ended_on(ended_on) {}
    NotesItsEnd(const NotesItsEnd&) = delete;
    NotesItsEnd& operator=(const NotesItsEnd&) = delete;
    ~NotesItsEnd() { m_ended_on.set_value(std::this_thread::get_id()); }

private:
    std::promise<std::thread::id>& m_ended_on;
};

TEST(SharedReleasedOnMain, EndsOnTheMainLoopsThreadWhicheverThreadLetsItGoLast) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::promise<std::thread::id> running_on;
    std::thread main_thread([&] {
        // The callback runs only once the loop is running, so the id it hands over also proves
        // that the loop has started. It removes itself after one run, as a promise takes a value
        // once.
        g_idle_add(
            [](gpointer promise) -> gboolean {
                static_cast<std::promise<std::thread::id>*>(promise)->set_value(std::this_thread::get_id());
                return G_SOURCE_REMOVE;
            },
            &running_on);
        g_main_loop_run(loop);
    });
    const std::thread::id main_id = running_on.get_future().get();

    std::promise<std::thread::id> ended_on;
    auto shared = gtk::shared_released_on_main(std::make_unique<NotesItsEnd>(ended_on));
    // The move leaves the worker with the last reference. The lambda is mutable because reset()
    // changes the captured pointer.
    std::thread worker([last = std::move(shared)]() mutable { last.reset(); });
    worker.join();
    EXPECT_EQ(ended_on.get_future().get(), main_id);

    // The loop may stop only after the id has arrived above, since the release is carried out on
    // its thread. The join comes before the unref so that the loop is no longer in use when it is
    // let go.
    g_main_loop_quit(loop);
    main_thread.join();
    g_main_loop_unref(loop);
}

TEST(AssetRouting, FallsBackToThePageForUnknownPaths) {
    const auto* page = assets::find_asset("/index.html");
    // Without this check a null page would equal a null result and the fallback rows would prove
    // nothing.
    ASSERT_NE(page, nullptr);
    for (const char* path : {"", "/", "/index.html", "/index", "/no/such/file.js", "//index.html"})
        EXPECT_EQ(resolve_asset(path), page) << path;
    // The loop variable has to be a reference: the test compares addresses, and a copy would have
    // another one.
    for (const auto& asset : assets::embedded_assets()) EXPECT_EQ(resolve_asset(asset.path), &asset) << asset.path;
}

TEST(BridgeProtocol, ParsesRequestsAndRejectsMalformedOnes) {
    auto r = parse_bridge_request(R"({"id": 7, "cmd": "get_logs", "args": {"a": 1}})");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->id, 7);
    EXPECT_EQ(r->command, "get_logs");
    EXPECT_EQ(std::get<Json>(r->payload), Json({{"a", 1}}));

    // The payload is either JSON or bytes. Bytes arrive as Base64: "AAEC" gives 0, 1, 2 and "/w=="
    // gives 255. A request with neither, as below, gets an empty object and not null.
    auto bytes = parse_bridge_request(R"({"id": 1, "cmd": "x", "bytes": "AAEC/w=="})");
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(std::get<std::vector<unsigned char>>(bytes->payload), (std::vector<unsigned char>{0, 1, 2, 255}));

    auto no_args = parse_bridge_request(R"({"id": 2, "cmd": "x"})");
    EXPECT_EQ(std::get<Json>(no_args->payload), Json::object());

    for (const char* bad : {"", "[]", "{\"id\": 1}", "{\"cmd\": 5}", "{\"cmd\": \"x\", \"bytes\": 3}"})
        EXPECT_FALSE(parse_bridge_request(bad).ok()) << bad;
}

TEST(BridgeProtocol, RepliesKeepTheErrorShape) {
    // The replies are compared as text, so the order of the fields counts. An error keeps its JSON
    // type: a string stays a string and an object stays an object.
    EXPECT_EQ(make_bridge_reply(3, true, nullptr), R"({"id":3,"ok":true,"value":null})");
    EXPECT_EQ(make_bridge_reply(3, false, "boom"), R"({"id":3,"ok":false,"error":"boom"})");
    const Json command_error = Json::parse(R"({"code":"x","message":"m"})");
    EXPECT_EQ(make_bridge_reply(4, false, command_error), R"({"id":4,"ok":false,"error":{"code":"x","message":"m"}})");
}

using orlavinth::test::QueueLoop;

TEST(EventHub, DeliversToTargetedWindowsAndCoreListeners) {
    QueueLoop loop;
    EventHub hub(loop);
    std::map<std::string, std::vector<std::string>> seen;
    for (const char* label : {"main", "dict", "pip"})
        hub.attach_window(label, [&seen, label](const std::string& lit) { seen[label].push_back(lit); });
    std::vector<std::string> core;
    const ListenerId id = hub.listen("stop_record", [&core](const std::string& p) { core.push_back(p); });

    ASSERT_TRUE(hub.emit("stop_record", Json{{"x", 1.5}}).ok());
    ASSERT_TRUE(hub.emit("new_segment", "s", EventTarget::main_only).ok());
    ASSERT_TRUE(hub.emit("nan", std::nan("")).ok());
    // Deliveries wait in the queue until this call, so the expectations have to come after it.
    loop.drain();

    // A window receives a script literal that wraps event and payload, while a core listener gets
    // the bare payload JSON. "main" sees three events and "dict" two, because "new_segment" goes
    // to the main window only. NaN has no JSON form and arrives as null.
    const std::string stop_literal = to_js_string_literal(R"({"event":"stop_record","payload":{"x":1.5}})");
    EXPECT_EQ(seen["dict"],
              (std::vector<std::string>{stop_literal, to_js_string_literal(R"({"event":"nan","payload":null})")}));
    EXPECT_EQ(seen["main"].size(), 3u);
    EXPECT_EQ(seen["main"][1], to_js_string_literal(R"({"event":"new_segment","payload":"s"})"));
    EXPECT_EQ(core, (std::vector<std::string>{R"({"x":1.5})"}));

    hub.unlisten(id);
    hub.detach_window("dict");
    EXPECT_FALSE(hub.has_window("dict"));
    ASSERT_TRUE(hub.emit("stop_record", nullptr).ok());
    loop.drain();
    EXPECT_EQ(core.size(), 1u);
    EXPECT_EQ(seen["dict"].size(), 2u);

    EXPECT_FALSE(hub.emit("bad name", nullptr).ok());
    EXPECT_FALSE(hub.emit("", nullptr).ok());
}

TEST(BuiltinConfig, HoldsTheThreeWindowsAsConfigured) {
    auto config = parse_app_config(builtin_config_text());
    ASSERT_TRUE(config.ok()) << config.error().message();
    EXPECT_EQ(config->product_name, "Orlavinth");
    EXPECT_EQ(config->version, "1.0.0");
    EXPECT_EQ(config->identifier, "com.orlavinth.app");
    EXPECT_EQ(config->package.description, "Orlavinth \u2014 local-first desktop transcription");
    ASSERT_EQ(config->windows.size(), 3u);
    // std::tie makes references, so the three names stand for the windows in the list. The size
    // check above must come first, or the indexing could run past the end.
    const auto& [main, dict, pip] = std::tie(config->windows[0], config->windows[1], config->windows[2]);
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.title, "Orlavinth");
    EXPECT_EQ(std::tie(main.width, main.height), std::make_tuple(1574, 1400));
    EXPECT_EQ(main.min_width, 800);
    EXPECT_EQ(main.min_height, 600);
    EXPECT_TRUE(main.visible && main.resizable && !main.decorations && !main.transparent);
    EXPECT_EQ(dict.title, "Orlavinth \u2014 Dictation");
    EXPECT_EQ(dict.url, "index.html#dictation");
    EXPECT_TRUE(!dict.visible && !dict.resizable && dict.transparent && !dict.focus && dict.always_on_top &&
                dict.skip_taskbar && !dict.shadow);
    EXPECT_FALSE(dict.min_width.has_value());
    EXPECT_EQ(pip.title, "Orlavinth \u2014 Live");
    EXPECT_EQ(std::tie(pip.width, pip.height), std::make_tuple(400, 300));
    EXPECT_EQ(pip.min_width, 280);
    EXPECT_TRUE(!pip.visible && pip.resizable && pip.focus && pip.always_on_top && pip.skip_taskbar);

    EXPECT_FALSE(parse_app_config("{}").ok());
}

}  // namespace
}  // namespace orlavinth::platform

#include "app_env/settings.hpp"

namespace orlavinth::app_env {
namespace {

// The variable is cleared first so that a value inherited from the shell cannot hide the default,
// and cleared again at the end for later tests in the process. The same name is read before and
// after setenv, so a value must not be cached at the first read.
TEST(Settings, DefaultsComeFromTheConfigurationAndTheEnvironmentOverrides) {
    ::unsetenv("ORLAVINTH_MODEL_HUB_ORIGIN");
    EXPECT_EQ(read_setting("ORLAVINTH_MODEL_HUB_ORIGIN"), "https://huggingface.co");
    EXPECT_EQ(read_setting("ORLAVINTH_UPDATE_FEED_URL"), "");
    EXPECT_EQ(read_setting("NO_SUCH_SETTING"), "");
    ::setenv("ORLAVINTH_MODEL_HUB_ORIGIN", "http://127.0.0.1:9", 1);
    EXPECT_EQ(read_setting("ORLAVINTH_MODEL_HUB_ORIGIN"), "http://127.0.0.1:9");
    ::unsetenv("ORLAVINTH_MODEL_HUB_ORIGIN");
}

}  // namespace
}  // namespace orlavinth::app_env
