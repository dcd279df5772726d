// The real application started as a user starts it: what its start-up sequence leaves in the log, the folders it
// makes, how it treats a broken settings store, and the tray it offers a StatusNotifier host.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "fake_watcher.hpp"
#include "private_bus.hpp"
#include "support/app_under_test.hpp"

namespace orlavinth::test {
namespace {
namespace fs = std::filesystem;

// Starts the app as a child process in throwaway folders on a private session bus and judges it
// from outside, by its log events, its files, its printed output, its exit status and its bus
// replies. A test first puts in place the files, lock or tray host it needs, then builds
// RunningApp, then waits for a log line, a printed line or a tray item before it reads any state.
// Reading sooner would race the app, which runs on its own. The tray tests share one bus between
// the app and FakeWatcher, whose item gives the service and path for the menu calls.
constexpr const char* k_item_interface = "org.kde.StatusNotifierItem";
constexpr const char* k_menu_interface = "com.canonical.dbusmenu";

// The local day, not the UTC one, because it is compared with the day in the log file's name.
std::string local_date() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::localtime_r(&now, &parts);
    // A four-digit year makes ten characters and the terminating null, so 16 bytes are enough.
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

// Bytes come back unconverted. A file that cannot be opened gives an empty string, so an empty
// result does not tell a missing file from an empty one.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    return whole.str();
}

// Puts a backslash before each regex metacharacter so that a path matches only itself: "log.txt"
// becomes "log\.txt". In the replacement text "$&" stands for the matched character. The pattern
// is static, so it is compiled once.
std::string regex_quote(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// Reads the log afresh on each call, so a failure message shows the log as it is then, which may
// be more than the events the test looked at.
std::string log_text(const AppHome& home) {
    std::string text;
    for (const LogEvent& event : home.log_events()) text += event.raw + "\n";
    return text;
}

// Waits until the log holds `message` or the app has ended.
::testing::AssertionResult logged(RunningApp& app, const AppHome& home, std::string_view message) {
    // The end of the app also stops the wait, so an app that dies early fails the test at once and
    // not after the full patience.
    const bool settled = eventually([&] { return has_message(home.log_events(), message) || !app.running(); });
    // A settled wait may mean only that the app ended, so the log decides. Reading it again also
    // counts a message written just before the end.
    if (has_message(home.log_events(), message)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no \"" << message << "\" in the log ("
                                         << (settled ? "the app ended" : "gave up waiting") << ")\nlog:\n"
                                         << log_text(home) << "output:\n"
                                         << app.output();
}

// A value of another type comes back as its type in angle brackets, "<u>" for an unsigned integer.
// A comparison then fails with the type in view, where g_variant_get_string would give null for
// it.
std::string text_of(const VariantPtr& value) {
    return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) ||
                   g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH)
               ? g_variant_get_string(value.get(), nullptr)
               : std::string("<") + g_variant_get_type_string(value.get()) + ">";
}

// One direct child of the menu's root. The id is what a click has to name in the Event call.
struct MenuEntry {
    gint32 id = 0;
    std::string label;
    bool visible = true;  // absent properties have these defaults
    bool enabled = true;
};

// The top level of the menu as a host reads it.
Result<std::vector<MenuEntry>> menu_entries(const BusConnection& bus, const std::string& service,
                                            const std::string& menu_path) {
    // Parent 0 is the root, depth -1 asks for the whole tree below it, and the empty name list
    // asks for all properties.
    auto reply = ORL_TRY(bus.call(service, menu_path, k_menu_interface, "GetLayout",
                                  g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0))));
    // The child getters below rely on this exact shape: a revision, then a node made of an id, its
    // properties and its children. Another shape is returned as an error before any of them runs.
    if (!g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(u(ia{sv}av))")))
        return Error(std::string("GetLayout replied ") + g_variant_get_type_string(reply.get()));
    // Child 0 is the layout's revision number, which is not needed here; child 1 is the root node.
    const VariantPtr root = adopt_variant(g_variant_get_child_value(reply.get(), 1));
    const VariantPtr children = adopt_variant(g_variant_get_child_value(root.get(), 2));

    std::vector<MenuEntry> entries;
    for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
        // The children array has type "av", so each node sits inside a variant and must be unboxed
        // before its fields can be read.
        const VariantPtr boxed = adopt_variant(g_variant_get_child_value(children.get(), i));
        const VariantPtr node = adopt_variant(g_variant_get_variant(boxed.get()));
        const VariantPtr id = adopt_variant(g_variant_get_child_value(node.get(), 0));
        const VariantPtr props = adopt_variant(g_variant_get_child_value(node.get(), 1));
        MenuEntry entry;
        entry.id = g_variant_get_int32(id.get());
        const gchar* label = nullptr;
        // "&s" lends a pointer into props, so the text is copied while props is alive. A missing
        // key or a value of another type makes the lookup false and leaves the entry's default.
        if (g_variant_lookup(props.get(), "label", "&s", &label)) entry.label = label;
        gboolean flag = TRUE;
        if (g_variant_lookup(props.get(), "visible", "b", &flag)) entry.visible = flag != FALSE;
        if (g_variant_lookup(props.get(), "enabled", "b", &flag)) entry.enabled = flag != FALSE;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Every test has its own folders and its own session bus.
class StartupFixture : public ::testing::Test {
protected:
    // Must stay above m_bus: members are built in this order and the bus is given this home's
    // root. Destruction runs the other way, so the bus goes before its folder's owner.
    AppHome m_home;
    PrivateBus m_bus{m_home.root()};
};

using StartupLog = StartupFixture;
using StartupTray = StartupFixture;
using StartupCli = StartupFixture;

// Checks the log's file name, the shape of each line, the order of the start lines and the mode of
// the folders, all from one start.
TEST_F(StartupLog, WritesTheStartLinesInOrderAndMakesPrivateFolders) {
    // The day is taken before and after the start, because a run across midnight may name the log
    // file after either one.
    const std::string day_at_start = local_date();
    RunningApp app(m_home, {}, {session_bus(m_bus.address())});
    // This message is the last one in the expected list below, so once it is there the earlier
    // ones can be read too.
    ASSERT_TRUE(logged(app, m_home, "Non CLI mode"));
    const std::string day_at_end = local_date();

    const auto files = m_home.log_files();
    // Fatal, because front() on an empty list is undefined.
    ASSERT_EQ(files.size(), 1u);
    const fs::path log_file = files.front();
    EXPECT_THAT(log_file.filename().string(),
                ::testing::AnyOf("log_" + day_at_start + ".txt", "log_" + day_at_end + ".txt"));

    const auto events = m_home.log_events();
    for (const LogEvent& event : events) {
        ASSERT_TRUE(event.parsed) << event.raw;
        // Guards the iterator range below, which needs at least four keys. Further keys may follow
        // them, but the first four must come in this order.
        ASSERT_GE(event.keys.size(), 4u) << event.raw;
        EXPECT_THAT(std::vector(event.keys.begin(), event.keys.begin() + 4),
                    ::testing::ElementsAre("timestamp", "level", "fields", "target"))
            << event.raw;
    }

    struct Line {
        const char* target;
        std::string pattern;
    };
    // Asks the processor this test runs on, which is the one the app runs on too, so the test
    // holds on machines with and without AVX2.
    const std::string avx2_line = std::string("AVX2: ") + (__builtin_cpu_supports("avx2") ? "true" : "false");
    const std::vector<Line> expected{
        {"orlavinth::logging", "LEVEL orlavinth=DEBUG"},
        {"orlavinth::logging", "Setup logging to file at " + regex_quote(log_file.string())},
        {"orlavinth::cleaner", "clean old logs"},
        {"orlavinth::setup", "Orlavinth App Running"},
        {"orlavinth::setup", R"(webview version: [0-9]+\.[0-9]+\.[0-9]+)"},
        {"orlavinth::custom_protocol", R"(Protocol handler registered successfully\.)"},
        {"orlavinth::setup", avx2_line},
        {"orlavinth::setup", "Executable Architecture: x86_64"},
        {"orlavinth::setup", R"(APP VERSION: 1\.0\.0)"},
        {"orlavinth::setup", "COMMIT HASH: [0-9a-f]{7}"},
        {"orlavinth::setup",
         "App Info: Commit Hash: [0-9a-f]{7}\nArch: x86_64\nPlatform: linux\nOS: linux\n"
         "OS Version: [^\n]+\nModels: List of models\n" +
             avx2_line},
        {"orlavinth::setup", "Non CLI mode"},
    };
    // Index of the first expected line not seen yet. Other events may stand between, but a line
    // that comes too early is not counted. With "clean old logs" logged before "Setup logging",
    // next goes to 1, passes over the early line, reaches 2 at "Setup logging" and stays there, so
    // the failure names "clean old logs".
    size_t next = 0;
    for (const LogEvent& event : events) {
        if (next == expected.size()) break;
        // regex_match needs the whole message to fit, so added text before or after a known
        // message counts as missing.
        if (event.level == "DEBUG" && event.target == expected[next].target &&
            std::regex_match(event.message, std::regex(expected[next].pattern)))
            ++next;
    }
    EXPECT_EQ(next, expected.size()) << "missing or out of order: "
                                     << expected[std::min(next, expected.size() - 1)].pattern << "\nlog:\n"
                                     << log_text(m_home);
    // This needs has_message to compare whole messages: as a substring, "CLI mode" would be found
    // in "Non CLI mode".
    EXPECT_FALSE(has_message(events, "CLI mode"));

    // The temporary folder's name carries the user's id, and the same id must own all three
    // folders.
    const uid_t uid = ::geteuid();
    for (const fs::path& folder :
         {m_home.config_folder(), m_home.data_folder(), m_home.temp_base() / ("orlavinth-" + std::to_string(uid))}) {
        SCOPED_TRACE(folder.string());
        struct stat st {};
        // lstat does not follow links, so a symbolic link to a directory fails the directory check
        // below.
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask drops the file type and keeps the permission, set-id and sticky bits, so 0750
        // fails and so does 02700.
        EXPECT_EQ(st.st_mode & static_cast<mode_t>(07777), static_cast<mode_t>(0700));
        EXPECT_EQ(st.st_uid, uid);
    }
    app.terminate();
}

// Where a message first stands in the log; the log's size when it is not there.
size_t position_of(const std::vector<LogEvent>& events, const std::function<bool(const LogEvent&)>& is_it) {
    // When nothing matches, find_if returns end() and the difference is the number of events, one
    // past the last valid position.
    return static_cast<size_t>(std::find_if(events.begin(), events.end(), is_it) - events.begin());
}

// Makes the registration fail and checks where in the start the error and the later warning are
// logged, and that the app keeps running.
TEST_F(StartupLog, AUrlSchemeThatCannotBeRegisteredIsLoggedAndTheStartGoesOn) {
    // A file where the desktop entries go: neither our registration nor the plug-in's can write there.
    std::ofstream(m_home.data_home() / "applications") << "not a folder";
    RunningApp app(m_home, {}, {session_bus(m_bus.address())});
    const std::string warning_start = "could not register the orlavinth:// scheme: ";
    // Only the start of the message is fixed; what follows the colon is left open.
    const auto is_warning = [&](const LogEvent& e) {
        return e.level == "WARN" && e.target == "orlavinth" && e.message.starts_with(warning_start);
    };
    // Waits for the warning and not for "Non CLI mode", because the warning is expected after that
    // line and could still be missing when it appears.
    ASSERT_TRUE(eventually([&] {
        const auto events = m_home.log_events();
        return std::any_of(events.begin(), events.end(), is_warning) || !app.running();
    }));

    const auto events = m_home.log_events();
    const size_t error = position_of(events, [](const LogEvent& e) {
        return e.level == "ERROR" && e.target == "orlavinth::error" &&
               e.message.find("desktop entry") != std::string::npos;
    });
    const size_t webview = position_of(events, [](const LogEvent& e) { return e.message.starts_with("webview"); });
    const size_t avx2 = position_of(events, [](const LogEvent& e) { return e.message.starts_with("AVX2: "); });
    const size_t tray = position_of(events, [](const LogEvent& e) { return e.message == "Non CLI mode"; });
    const size_t warning = position_of(events, is_warning);
    // Checked before the comparisons because an absent event has position events.size(). Once the
    // warning is known to be present, each "less than" below also proves that the event on its
    // left was logged.
    ASSERT_LT(warning, events.size()) << log_text(m_home);
    EXPECT_LT(webview, error) << log_text(m_home);
    // The error belongs between the webview version and the AVX2 line, the place where a normal
    // start logs the successful registration.
    EXPECT_LT(error, avx2) << log_text(m_home);
    EXPECT_LT(tray, warning) << log_text(m_home);
    EXPECT_FALSE(has_message(events, "Protocol handler registered successfully."));
    EXPECT_TRUE(app.running()) << app.output();
    app.terminate();
}

// One content for the settings file; corrupt tells which of the two outcomes the test expects.
struct StoreCase {
    const char* name;
    std::string bytes;
    bool corrupt;
};

// gtest finds this by argument-dependent lookup and prints the name, where it would otherwise dump
// the object's bytes.
void PrintTo(const StoreCase& store, std::ostream* out) {
    *out << store.name;
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
std::string store_case_name(const ::testing::TestParamInfo<StoreCase>& param) {
    return param.param.name;
}

// WithParamInterface adds the parameter to a fixture that already derives from Test; TestWithParam
// would bring in a second Test base.
class StartupSettingsStore : public StartupFixture, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(StartupSettingsStore, KeepsAValidStoreAndMovesACorruptOneAside) {
    const StoreCase& store = GetParam();
    fs::create_directories(m_home.config_folder());
    const fs::path file = m_home.config_folder() / "app_config.json";
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the app starts.
    std::ofstream(file, std::ios::binary) << store.bytes;

    RunningApp app(m_home, {}, {session_bus(m_bus.address())});
    ASSERT_TRUE(logged(app, m_home, "Non CLI mode"));

    // Collects by prefix because the rest of the name is chosen by the app at run time.
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(m_home.config_folder()))
        if (entry.path().filename().string().starts_with("app_config.json.corrupt-")) aside.push_back(entry.path());
    // These point into events below, which must therefore stay alive and unchanged while they are
    // used.
    std::vector<const LogEvent*> warnings;
    const auto events = m_home.log_events();
    for (const LogEvent& event : events)
        if (event.level == "WARN") warnings.push_back(&event);

    // A valid store must keep its exact bytes, so even rewriting the same settings with other
    // spacing fails. Warnings about other things are allowed; only one that mentions the settings
    // file is an error.
    if (!store.corrupt) {
        EXPECT_THAT(aside, ::testing::IsEmpty());
        EXPECT_EQ(read_bytes(file), store.bytes);
        for (const LogEvent* warning : warnings)
            EXPECT_EQ(warning->raw.find("app_config.json"), std::string::npos) << warning->raw;
    } else {
        // One copy exactly: none would mean the bad store was lost or left in place, and front()
        // below needs one.
        ASSERT_EQ(aside.size(), 1u) << log_text(m_home);
        EXPECT_EQ(read_bytes(aside.front()), store.bytes);
        // Whatever the app keeps under the old name now is a store it can read.
        if (fs::exists(file)) {
            // With exceptions turned off, text that does not parse gives a discarded value, for
            // which is_object() is false.
            EXPECT_TRUE(nlohmann::json::parse(read_bytes(file), nullptr, false).is_object());
        }
        const std::string aside_name = aside.front().filename().string();
        // Searches all the event's fields as dumped JSON, so the name may stand in any of them.
        EXPECT_TRUE(
            std::any_of(warnings.begin(), warnings.end(),
                        [&](const LogEvent* w) { return w->fields.dump().find(aside_name) != std::string::npos; }))
            << "no WARN naming " << aside_name << "\nlog:\n"
            << log_text(m_home);
    }
    EXPECT_TRUE(app.running()) << app.output();
    app.terminate();
}

// The bad cases fail at different depths: no JSON at all, a string that never closes, correct
// syntax around bytes that are not UTF-8, and valid JSON whose top level is an array. The empty
// first argument leaves the suite's name without a prefix.
INSTANTIATE_TEST_SUITE_P(, StartupSettingsStore,
                         ::testing::Values(StoreCase{"NotJson", "{not json", true},
                                           StoreCase{"CutShort", R"({"models_folder": "/data/mod)", true},
                                           StoreCase{"NotUtf8", "{\"models_folder\": \"\xff\xfe\"}", true},
                                           StoreCase{"NotAnObject", "[1, 2, 3]", true},
                                           StoreCase{"Valid", R"({"models_folder":"/data/models"})", false}),
                         store_case_name);

// An edited window-state file holding values of the wrong type: the app starts, and the log names each value.
TEST_F(StartupLog, WindowStateValuesOfTheWrongTypeAreLoggedAndTheStartGoesOn) {
    fs::create_directories(m_home.config_folder());
    const fs::path state = m_home.config_folder() / ".window-state.json";
    // Width and height have usable types, so only the other two values may be named in the log.
    std::ofstream(state) << R"({"main": {"width": 900, "height": 650, "maximized": "yes", "fullscreen": 1}})";
    RunningApp app(m_home, {}, {session_bus(m_bus.address())});
    ASSERT_TRUE(logged(app, m_home, "Non CLI mode"));
    // A set, because neither the order of the warnings nor a repeated one matters here.
    std::set<std::string> named;
    for (const LogEvent& event : m_home.log_events())
        if (event.level == "WARN" && event.fields.value("path", "") == state.string())
            named.insert(event.fields.value("value", ""));
    // Equality works both ways: a bad value that is not logged fails, and so does a warning for a
    // good one.
    EXPECT_EQ(named, (std::set<std::string>{"main.maximized", "main.fullscreen"})) << log_text(m_home);
    EXPECT_TRUE(app.running()) << app.output();
    app.terminate();
}

// The settings store moved aside: the main window's page is told, naming where the old file went and the models
// folder now in use (the toast shows what the page emits as `system:warning`).
TEST_F(StartupLog, ACorruptSettingsStoreIsToldToThePage) {
    fs::create_directories(m_home.config_folder());
    std::ofstream(m_home.config_folder() / "app_config.json") << R"({"models_folder": "/data/mod)";
    // With these two variables set, the test reads the event from the app's standard output, as a
    // line that starts with the prefix below.
    RunningApp app(m_home, {},
                   {session_bus(m_bus.address()),
                    {"ORLAVINTH_TEST_HOOKS", "1"},
                    {"ORLAVINTH_TEST_PRINT_EVENTS", "system:warning"}});
    const std::string prefix = "EVENT system:warning ";
    std::string told;
    // If several such lines were printed, the last one is kept. An app that ends also stops the
    // wait, and the assertion below then fails on the empty text.
    ASSERT_TRUE(eventually([&] {
        for (const std::string& line : app.stdout_lines())
            if (line.starts_with(prefix)) told = line.substr(prefix.size());
        return !told.empty() || !app.running();
    }));
    ASSERT_FALSE(told.empty()) << app.output();
    std::string aside;
    for (const auto& entry : fs::directory_iterator(m_home.config_folder()))
        if (entry.path().filename().string().starts_with("app_config.json.corrupt-")) aside = entry.path().string();
    ASSERT_FALSE(aside.empty());
    // The rest of the line is the event's JSON payload; without a "message" key the result is
    // empty and the comparison fails.
    const std::string message = nlohmann::json::parse(told).value("message", "");
    // The folder named is the default one under the data home. The "/data/mod" from the broken
    // file must not show up, as nothing in that file could be relied on.
    EXPECT_EQ(message, "The settings file could not be read and was moved to " + aside +
                           ". Default settings apply, so models are looked for in " +
                           (m_home.data_home() / "Orlavinth" / "models").string() + ".");
    app.terminate();
}

// Leftovers of interrupted downloads go at start, but only once the single-instance claim has made this the only
// instance: when another one may be running (its lock held, nobody answering), they stay.
class StartupLeftovers : public StartupFixture, public ::testing::WithParamInterface<bool> {};

// The parameter says whether the lock is held by someone else, and the leftovers must survive in
// exactly that case.
TEST_P(StartupLeftovers, GoOnlyWhenNoOtherInstanceCanUseThem) {
    const bool another_instance = GetParam();
    const fs::path models = m_home.data_home() / "Orlavinth" / "models";
    const fs::path temp = m_home.temp_base() / ("orlavinth-" + std::to_string(::geteuid()));
    fs::create_directories(models / "whisper");
    fs::create_directories(models / "parakeet" / ".sherpa-onnx-nemo-parakeet-tdt-0.6b-v3-int8.staging-Ab3dE5gH7j");
    // The mode of a new folder depends on the umask, so it is set to 0700 afterwards, the mode the
    // start-up test expects of this folder.
    fs::create_directories(temp);
    ::chmod(temp.c_str(), 0700);
    const std::vector<fs::path> leftovers = {
        models / "whisper" / "ggml-tiny.bin.part",
        models / "parakeet" / ".sherpa-onnx-nemo-parakeet-tdt-0.6b-v3-int8.staging-Ab3dE5gH7j" / "tokens.txt",
        temp / "orlavinth_asr_parakeet-tdt-v3.tar.bz2",
    };
    // These sit beside the leftovers in the same folders, so a clean-up that empties whole folders
    // is caught.
    const std::vector<fs::path> kept = {models / "whisper" / "ggml-tiny.bin", temp / "orlavinth_chunk_1.wav"};
    for (const fs::path& file : leftovers) std::ofstream(file) << "x";
    for (const fs::path& file : kept) std::ofstream(file) << "x";

    int lock = -1;
    if (another_instance) {
        // The lock is taken through this process's own open file, so it conflicts with a flock the
        // app tries on the same path. O_CLOEXEC keeps the descriptor out of the app, which would
        // otherwise share the lock. O_CREAT makes the file but not its folder, which must exist
        // already.
        lock =
            ::open((m_home.root() / "runtime" / "com.orlavinth.app.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock, 0);
        // LOCK_NB makes a lock that is already taken fail here at once, where a plain flock would
        // hang the test.
        ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    }
    RunningApp app(m_home, {}, {session_bus(m_bus.address())});
    // The clean-up is done before this line.
    ASSERT_TRUE(logged(app, m_home, "Non CLI mode"));
    if (another_instance) {
        EXPECT_NE(app.output().find("single instance: "), std::string::npos) << app.output();
    }
    // The parameter is also the expected answer: true means the file stays, false means it is
    // gone.
    for (const fs::path& file : leftovers) EXPECT_EQ(fs::exists(file), another_instance) << file;
    EXPECT_EQ(fs::exists(models / "parakeet" / ".sherpa-onnx-nemo-parakeet-tdt-0.6b-v3-int8.staging-Ab3dE5gH7j"),
              another_instance);
    for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
    app.terminate();
    // Closing the descriptor releases the lock, so it waits until the app has been stopped.
    if (lock >= 0) ::close(lock);
}

INSTANTIATE_TEST_SUITE_P(, StartupLeftovers, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             // false is the case without a held lock, true the one with it.
                             return param.param ? "AnotherInstanceMayRun" : "TheOnlyInstance";
                         });

TEST_F(StartupTray, OffersTheTrayToTheHostAndItsQuitEndsTheApp) {
    // The host is on the bus before the app starts, so the item can register during start-up.
    const FakeWatcher watcher(m_bus.address());
    RunningApp app(m_home, {}, {session_bus(m_bus.address())});
    const auto item = watcher.wait_for_item(k_patience);
    ASSERT_TRUE(item) << "no tray item registered\n" << app.output();

    const BusConnection bus(m_bus.address());
    for (const auto& [property, value] : std::vector<std::pair<const char*, const char*>>{
             {"Id", "main-tray"}, {"Title", "Orlavinth"}, {"Status", "Active"}}) {
        auto read = bus.property(item->service, item->path, k_item_interface, property);
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_EQ(text_of(*read), value) << property;
    }
    auto menu = bus.property(item->service, item->path, k_item_interface, "Menu");
    ASSERT_TRUE(menu) << menu.error().message();
    // text_of would accept a plain string too, so the type is checked here: the menu property has
    // to be an object path.
    ASSERT_TRUE(g_variant_is_of_type(menu->get(), G_VARIANT_TYPE_OBJECT_PATH)) << text_of(*menu);
    const std::string menu_path = text_of(*menu);

    // The menu is exported as it is built: read it until both entries are there.
    std::vector<MenuEntry> entries;
    std::string failure;
    // The result is ignored because the assertion below decides. A failed read keeps the entries
    // of the last good one, and failure holds the latest error for the message.
    eventually([&] {
        auto read = menu_entries(bus, item->service, menu_path);
        if (!read)
            failure = read.error().message();
        else
            entries = std::move(read).value();
        return entries.size() >= 2;
    });
    // The wait ends at two or more, so this also refuses a third entry. It makes entries[1] valid
    // for the click below.
    ASSERT_EQ(entries.size(), 2u) << failure;
    std::vector<std::string> labels;
    for (const MenuEntry& entry : entries) {
        labels.push_back(entry.label);
        EXPECT_TRUE(entry.visible && entry.enabled) << entry.label;
    }
    ASSERT_THAT(labels, ::testing::ElementsAre("Open Orlavinth", "Quit"));

    // The app may be gone before it answers; how it ends is what counts.
    const auto clicked = bus.call(item->service, menu_path, k_menu_interface, "Event",
                                  g_variant_new("(isvu)", entries[1].id, "clicked", g_variant_new_int32(0), 0u));
    const auto status = app.wait_for_exit();
    ASSERT_TRUE(status) << "still running after Quit; the click: "
                        << (clicked ? std::string("delivered") : clicked.error().message());
    // Compares optionals, so an exit without a code fails as well as a code other than 0.
    EXPECT_EQ(status->code(), std::optional<int>(0)) << status->describe() << "\n" << app.output();
    // Nothing of ours was left running: the exit ran the static destructors instead of leaving early.
    EXPECT_EQ(app.output().find("still running at exit"), std::string::npos) << app.output();
}

// No watcher is on the bus at first, so the start must get through without a tray host and without
// reporting the tray as failed.
TEST_F(StartupTray, RunsWithoutAHostAndOffersTheTrayWhenOneAppears) {
    RunningApp app(m_home, {}, {session_bus(m_bus.address())});
    ASSERT_TRUE(logged(app, m_home, "Non CLI mode"));
    for (const LogEvent& event : m_home.log_events())
        EXPECT_FALSE(event.message.starts_with("failed to build tray icon")) << event.raw;

    // Registering with a host that came late needs the app alive and its loop turning.
    const FakeWatcher watcher(m_bus.address());
    const auto item = watcher.wait_for_item(k_patience);
    ASSERT_TRUE(item) << "no tray item registered\n" << app.output();
    ASSERT_TRUE(app.running()) << app.output();

    // Both ends are fine after a terminate request: a clean exit with code 0, or death by SIGTERM
    // itself.
    const process::ExitStatus status = app.terminate();
    EXPECT_TRUE(status.success() || status.signal() == SIGTERM) << status.describe() << "\n" << app.output();
}

TEST_F(StartupCli, AnArgumentRunsCliModeWithoutATray) {
    // The host is there from the start, so an empty item list below cannot be put down to a
    // missing host.
    const FakeWatcher watcher(m_bus.address());
    RunningApp app(m_home, {"--help-nolt"},
                   {session_bus(m_bus.address()), {"ORLAVINTH_TEST_HOOKS", "1"}, {"ORLAVINTH_STARTUP_PROBE", "1"}});
    ASSERT_TRUE(logged(app, m_home, "CLI mode"));
    EXPECT_FALSE(has_message(m_home.log_events(), "Non CLI mode"));

    // Once its main page has called the core, a tray built at start would long have registered.
    ASSERT_TRUE(eventually([&] { return app.printed_line("MARK first-invoke") || !app.running(); })) << app.output();
    // A round trip through the host: anything the app sent before is handled by now.
    const BusConnection bus(m_bus.address());
    auto registered = bus.property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                   "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems");
    ASSERT_TRUE(registered) << registered.error().message();
    // The count is read over the bus and the list from the watcher object itself; both must be
    // empty.
    EXPECT_EQ(g_variant_n_children(registered->get()), 0u);
    EXPECT_THAT(watcher.items(), ::testing::IsEmpty());
    // In this mode the app may already have ended by itself, so it is stopped only if it still
    // runs.
    if (app.running()) app.terminate();
}

}  // namespace
}  // namespace orlavinth::test
