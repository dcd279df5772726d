/*
 * Checks that the place, size, maximised and fullscreen state of windows last from one run to the
 * next in a JSON file. An `AppRun` stands for one run: it holds fake windows with the plug-in
 * attached and sends the observers the events that an application would send. The round-trip tests
 * alter a window, report it with `changed`, end with `exit`, and build a second `AppRun` on the
 * same file, where `create_windows` makes the plug-in put things back. Other tests start from a
 * file written by hand, or call the save and restore commands without those events.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/plugins/window_state_plugin.hpp"
#include "plugins_desktop/fakes.hpp"
#include "support/invoke.hpp"
#include "support/log_file.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::platform::plugins {
namespace {

using testing::FakeWindow;

// One run of the application: windows, the plug-in attached to them, and the end of the run.
class AppRun {
public:
    explicit AppRun(const std::filesystem::path& file) {
        main = &windows.add("main");
        pip = &windows.add("pip");
        pip->state.visible = false;
        Plugin plugin = window_state_plugin(file);
        // Initialised before it is moved into the invoker, so whatever `init` hands to the windows
        // must stay valid after the plug-in object moves.
        EXPECT_TRUE(plugin.init(h.handle()).ok());
        h.add_plugin(std::move(plugin));
    }
    // What the application does as it creates its windows.
    void create_windows() {
        // The fake windows exist already; only the creation events are sent, and it is on these
        // that the saved state is put back.
        for (WindowObserver* o : windows.observers)
            for (const char* label : {"main", "pip"}) o->window_created(label);
    }
    // Assigning to a field of a fake window tells nobody, so a test has to call this after each
    // change that the plug-in should notice.
    void changed(const char* label) {
        for (WindowObserver* o : windows.observers) o->window_changed(label);
    }
    // Not called by the destructor. A run that skips it ends without the exit event.
    void exit() {
        for (WindowObserver* o : windows.observers) o->app_exiting();
    }

    // Comes before `h`, which keeps its address, so it is built earlier and destroyed later.
    testing::FakeWindows windows;
    test::Invoker h{{.windows = &windows}};
    FakeWindow* main;
    FakeWindow* pip;
};

// Parses with exceptions on, so a missing or malformed file throws and fails the test that reads
// it.
Json read(const std::filesystem::path& file) {
    std::ifstream in(file);
    return Json::parse(in);
}

class WindowState : public ::testing::Test {
protected:
    test::TempDir dir;
    // Initialised from `dir` and therefore declared after it. The file itself does not exist until
    // a test or the plug-in writes it.
    std::filesystem::path file = dir / ".window-state.json";
};

TEST_F(WindowState, SizeAndPlaceSurviveARestartButAHiddenWindowStaysHidden) {
    {
        // The inner scope ends the first run completely before the second one opens the same file.
        AppRun first(file);
        first.create_windows();
        first.main->position = {300, 200};
        first.main->size = {1000, 700};
        first.changed("main");
        // The user shows the live window, moves it and hides it again.
        first.pip->state.visible = true;
        first.pip->position = {1500, 40};
        first.pip->size = {420, 320};
        first.changed("pip");
        // Hiding is reported as a change as well, and the place and size noted while the window
        // was visible must survive that report.
        first.pip->state.visible = false;
        first.changed("pip");
        first.exit();
    }
    // The whole entry is compared, so an extra key, such as one for visibility, would fail here.
    EXPECT_EQ(read(file)["main"], Json::parse(R"({"width":1000,"height":700,"x":300,"y":200,
                                                  "maximized":false,"fullscreen":false})"));
    AppRun second(file);
    second.create_windows();
    // A new fake window is 800 by 600 at (10, 20), so these values can only have come from the
    // file.
    EXPECT_EQ(second.main->position, (PhysicalPoint{300, 200}));
    EXPECT_EQ(second.main->size, (PhysicalSize{1000, 700}));
    EXPECT_EQ(second.pip->position, (PhysicalPoint{1500, 40}));
    EXPECT_EQ(second.pip->size, (PhysicalSize{420, 320}));
    EXPECT_FALSE(second.pip->state.visible);
    // The visible flag alone would miss a window that was shown for a moment and hidden again; the
    // list of calls does not.
    for (const std::string& call : second.pip->calls) EXPECT_NE(call, "show");
}

TEST_F(WindowState, AMaximisedWindowKeepsItsOrdinarySizeForLater) {
    {
        AppRun first(file);
        first.main->position = {50, 60};
        first.main->size = {900, 650};
        // Reported while the window is still ordinary. This is the geometry that the second run
        // has to find.
        first.changed("main");
        first.main->state.maximized = true;
        first.main->position = {0, 0};
        first.main->size = {1920, 1040};
        // Now the window reports 1920 by 1040 at (0, 0). The flag must be taken over, but not
        // these numbers, or leaving the maximised state later would have no ordinary size to
        // return to.
        first.changed("main");
        first.exit();
    }
    AppRun second(file);
    second.create_windows();
    EXPECT_TRUE(second.main->state.maximized);
    EXPECT_EQ(second.main->size, (PhysicalSize{900, 650}));
    EXPECT_EQ(second.main->position, (PhysicalPoint{50, 60}));
}

TEST_F(WindowState, PlacesThatNoMonitorShowsAnyMoreAreNotUsed) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // run starts. The entry has no flags, and its x of 5000 lies outside the fake monitor.
    std::ofstream(file) << R"({"main": {"width": 900, "height": 650, "x": 5000, "y": 60}})";
    AppRun run(file);
    run.create_windows();
    // The place falls back to the fake's own (10, 20), while the size, judged separately, is still
    // taken from the file.
    EXPECT_EQ(run.main->position, (PhysicalPoint{10, 20}));
    EXPECT_EQ(run.main->size, (PhysicalSize{900, 650}));
}

TEST_F(WindowState, AnUnreadableFileIsIgnoredAndReplaced) {
    std::ofstream(file) << "{not json";
    AppRun run(file);
    run.create_windows();
    // No recorded call means that the broken file did not lead to any action on the window.
    EXPECT_EQ(run.main->calls, std::vector<std::string>{});
    const auto saved = run.h.call("plugin:window-state|save_window_state", Json{{"flags", 63}});
    ASSERT_TRUE(saved.ok) << saved.value;
    // The malformed text has been replaced, as `read` would throw on any rest of it. 800 is the
    // width of a fresh fake window.
    EXPECT_EQ(read(file)["main"]["width"], 800);
}

TEST_F(WindowState, CommandsHonourTheirFlagsAndArguments) {
    {
        AppRun first(file);
        first.main->position = {70, 80};
        first.main->size = {1111, 777};
        // Neither `changed` nor `exit` is sent in this run, so the command has to write the file
        // without help from the events.
        ASSERT_TRUE(first.h.call("plugin:window-state|save_window_state", Json{{"flags", 1}}).ok);
    }
    EXPECT_FALSE(read(file)["main"].contains("x"));
    AppRun second(file);
    // `create_windows` is left out here, so nothing is restored before the command runs. The size
    // then stays at the fresh 800 by 600 although the earlier run had 1111 by 777.
    const auto restored = second.h.call("plugin:window-state|restore_state", Json{{"label", "main"}, {"flags", 2}});
    ASSERT_TRUE(restored.ok);
    EXPECT_EQ(second.main->size, (PhysicalSize{800, 600}));  // size not asked for
    EXPECT_EQ(second.h.call("plugin:window-state|restore_state", Json{{"flags", "all"}}).value,
              "invalid args `flags` for command `restore_state`: invalid type: string \"all\", expected u32");
    EXPECT_EQ(second.h.call("plugin:window-state|restore_state", Json{{"label", "x"}}).value, "window not found: x");
}

TEST_F(WindowState, FailuresToReadOrWriteTheFileAreLogged) {
    const struct {
        const char* name;
        std::filesystem::path file;
        // Run in the loop and not while the table is built, so each obstacle is in place just
        // before the run that meets it.
        std::function<void()> prepare;
        const char* level;
    } cases[] = {
        // A regular file where the state file's folder should be: nothing can be saved.
        {"save", dir / "blocker" / ".window-state.json", [&] { std::ofstream(dir / "blocker") << "x"; }, "ERROR"},
        // A folder where the state file should be: nothing can be read, nor saved over it.
        {"read", dir / "folder" / ".window-state.json",
         [&] { std::filesystem::create_directories(dir / "folder" / ".window-state.json"); }, "WARN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Opened before the run begins, so that messages from reading the file at the start are
        // caught too.
        test::LogFile log(dir / (std::string(c.name) + ".log"));
        {
            AppRun run(c.file);
            run.create_windows();
            run.changed("main");
            // Together with the calls around it this sends all four kinds of event, and a file
            // that cannot be used must not make any of them throw.
            for (WindowObserver* o : run.windows.observers) o->window_destroyed("pip");
            run.exit();
        }
        log.stop();
        std::size_t found = 0;
        for (const std::string& line : log.lines()) {
            // Level and path must stand in the same line, so an unrelated message of that level
            // does not count.
            if (line.find(c.level) != std::string::npos && line.find(c.file.string()) != std::string::npos) ++found;
        }
        // A lower bound only, since several events in one run may each meet the same failure.
        EXPECT_GE(found, 1U);
    }
}

// An edited or damaged file: a value of the wrong type or shape falls back alone to what a first run has, the
// other values and windows are put back, the log names the value, and the next save writes a sound file.
TEST_F(WindowState, AValueOfTheWrongTypeFallsBackAloneAndIsLogged) {
    // This sound entry goes into every file that is still a map, to show that damage to `main`
    // does not spread to `pip`.
    const std::string good_pip = R"("pip": {"width": 420, "height": 320, "x": 1500, "y": 40})";
    const auto with_main = [&](const std::string& main) { return "{\"main\": " + main + ", " + good_pip + "}"; };
    // What a fresh fake window has, and so what is expected wherever a stored value cannot be
    // used.
    const PhysicalSize first_size{800, 600};
    const PhysicalPoint first_place{10, 20};
    // Width and height stand or fall together, and so do x and y. A width of "900" as text also
    // drops the valid height 650, giving 800 by 600 and not 800 by 650. The flags are judged one
    // by one. 4294967296 is a whole number but is 2 to the power 32, too large for a 32-bit
    // coordinate.
    const struct {
        const char* name;
        std::string file;
        PhysicalSize size;
        PhysicalPoint position;
        bool maximized;
        bool fullscreen;
        const char* value;  // named by the warning; "" for the whole file
    } cases[] = {
        {"maximized text",
         with_main(R"({"width": 900, "height": 650, "x": 50, "y": 60, "maximized": "yes",
                                         "fullscreen": true})"),
         {900, 650},
         {50, 60},
         false,
         true,
         "main.maximized"},
        {"fullscreen number",
         with_main(R"({"width": 900, "height": 650, "x": 50, "y": 60, "maximized": true,
                                            "fullscreen": 1})"),
         {900, 650},
         {50, 60},
         true,
         false,
         "main.fullscreen"},
        {"maximized null",
         with_main(R"({"width": 900, "height": 650, "maximized": null})"),
         {900, 650},
         first_place,
         false,
         false,
         "main.maximized"},
        {"fullscreen map",
         with_main(R"({"x": 50, "y": 60, "fullscreen": {"on": true}})"),
         first_size,
         {50, 60},
         false,
         false,
         "main.fullscreen"},
        {"width text",
         with_main(R"({"width": "900", "height": 650, "x": 50, "y": 60, "maximized": true})"),
         first_size,
         {50, 60},
         true,
         false,
         "main.width"},
        {"height fraction",
         with_main(R"({"width": 900, "height": 650.5, "x": 50, "y": 60})"),
         first_size,
         {50, 60},
         false,
         false,
         "main.height"},
        {"x list",
         with_main(R"({"width": 900, "height": 650, "x": [50], "y": 60, "fullscreen": true})"),
         {900, 650},
         first_place,
         false,
         true,
         "main.x"},
        {"y beyond any integer",
         with_main(R"({"width": 900, "height": 650, "x": 50, "y": 1e300})"),
         {900, 650},
         first_place,
         false,
         false,
         "main.y"},
        {"y too large",
         with_main(R"({"width": 900, "height": 650, "x": 50, "y": 4294967296})"),
         {900, 650},
         first_place,
         false,
         false,
         "main.y"},
        {"entry a list", with_main("[900, 650, 50, 60]"), first_size, first_place, false, false, "main"},
        {"entry a text", with_main(R"("maximized")"), first_size, first_place, false, false, "main"},
        {"file a list", R"([{"main": {"maximized": true}}])", first_size, first_place, false, false, ""},
        {"file a number", "1", first_size, first_place, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a folder of its own, so no state file or log carries over to the next row.
        const std::filesystem::path folder = dir / c.name;
        std::filesystem::create_directories(folder);
        const std::filesystem::path state = folder / ".window-state.json";
        std::ofstream(state) << c.file;
        test::LogFile log(folder / "log.txt");
        {
            AppRun run(state);
            run.create_windows();
            EXPECT_EQ(run.main->size, c.size);
            EXPECT_EQ(run.main->position, c.position);
            EXPECT_EQ(run.main->state.maximized, c.maximized);
            EXPECT_EQ(run.main->state.fullscreen, c.fullscreen);
            // If the top level is not a map there are no entries to find, so `pip` falls back as
            // well. In the other rows it keeps its stored values.
            const bool whole_file = std::string_view(c.value).empty();
            const PhysicalSize pip_size = whole_file ? first_size : PhysicalSize{420, 320};
            const PhysicalPoint pip_place = whole_file ? first_place : PhysicalPoint{1500, 40};
            EXPECT_EQ(run.pip->size, pip_size);
            EXPECT_EQ(run.pip->position, pip_place);
            // Saved by command in the same run that met the bad value, to show that the value is
            // not written back.
            const auto saved = run.h.call("plugin:window-state|save_window_state", Json{{"flags", 63}});
            ASSERT_TRUE(saved.ok) << saved.value;
        }
        const Json written = read(state);
        // Text such as "yes" copied through from the old file would still be a string here.
        EXPECT_TRUE(written["main"]["maximized"].is_boolean()) << written.dump();
        EXPECT_TRUE(written["main"]["fullscreen"].is_boolean()) << written.dump();

        log.stop();
        std::size_t warnings = 0;
        for (const std::string& line : log.lines()) {
            // With exceptions off, a line that is not JSON gives a discarded value, which is not
            // an object and is skipped below.
            const Json event = Json::parse(line, nullptr, false);
            if (!event.is_object() || event.value("level", "") != "WARN") continue;
            const Json& fields = event["fields"];
            if (fields.value("path", "") == state.string() && fields.value("value", "") == c.value) ++warnings;
        }
        // Exactly one, so a bad value must not be logged again when the file is saved.
        EXPECT_EQ(warnings, 1U) << "one warning naming the value";
    }
}

}  // namespace
}  // namespace orlavinth::platform::plugins
