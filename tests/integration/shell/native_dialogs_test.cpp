// The desktop's file dialogs (GTK's own, as no portal runs in the test desktop) driven like a user would: the
// dialog shows what it was given, and what is chosen or cancelled comes back.
#include <gtk/gtk.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

namespace fs = std::filesystem;
using Answer = std::optional<std::optional<fs::path>>;  // outer: answered at all

// The limit applies to each wait separately, not to a whole test.
constexpr auto k_patience = std::chrono::seconds(30);

// Runs the main loop until `done` holds; false when the patience ran out.
bool spin_until(const std::function<bool()>& done) {
    // A steady clock keeps the deadline right even if the system time is changed during the wait.
    const auto give_up = std::chrono::steady_clock::now() + k_patience;
    // The condition is tested before any event is handled, so a wait for something already true
    // returns at once.
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        // Ten milliseconds of rest per round keep the loop from using a full core while GTK's
        // background work goes on.
        g_usleep(10000);
    }
    return true;
}

// Finds the dialog by looking through all top-level windows, since the tests get no handle to it
// from the dialogs interface. Returns null when none is visible, and the last match if there are
// several. The pointer is borrowed: GTK owns the widget.
GtkFileChooserDialog* shown_chooser() {
    GtkFileChooserDialog* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr; w = w->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
            found = GTK_FILE_CHOOSER_DIALOG(w->data);
    // Only the list belongs to the caller; the windows in it are left alone.
    g_list_free(windows);
    return found;
}

// Holds copies, because the strings read from a variant are gone once the variant is released.
struct FilterSeen {
    std::string name;
    std::vector<std::string> patterns;
};

// GTK 3 has no getter for the patterns of a filter, so each filter is turned into a variant and
// its rules are read from that.
std::vector<FilterSeen> filters_of(GtkFileChooser* chooser) {
    std::vector<FilterSeen> seen;
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* f = filters; f != nullptr; f = f->next) {
        GVariant* described = gtk_file_filter_to_gvariant(GTK_FILE_FILTER(f->data));  // (sa(us)), floating
        // Sinking turns the floating reference into an owned one, which the unref at the end of
        // the round gives back.
        g_variant_ref_sink(described);
        const gchar* name = nullptr;
        GVariantIter* rules = nullptr;
        // The & makes name point into the variant instead of copying it, so it needs no free but
        // is valid only while the variant lives. The iterator is newly allocated and does need
        // one.
        g_variant_get(described, "(&sa(us))", &name, &rules);
        FilterSeen filter{name, {}};
        guint32 kind = 0;
        const gchar* pattern = nullptr;
        while (g_variant_iter_next(rules, "(u&s)", &kind, &pattern))
            if (kind == 0) filter.patterns.emplace_back(pattern);  // 0: a glob pattern
        g_variant_iter_free(rules);
        g_variant_unref(described);
        seen.push_back(std::move(filter));
    }
    g_slist_free(filters);
    return seen;
}

class NativeDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The chooser keeps its settings in memory, so no settings daemon is started for it, and its list of
        // recent files goes to this suite's own folder.
        g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
        s_home = std::make_unique<TempDir>();
        // These have to be set before GTK starts, because GLib looks the folders up once and then
        // keeps them.
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            g_setenv(name, s_home->path().c_str(), TRUE);
        // Unlike gtk_init, this reports a missing display instead of ending the process, which
        // lets SetUp skip the tests.
        s_display = gtk_init_check(nullptr, nullptr) != FALSE;
    }
    // GTK keeps the display to the end of the process; only the folder goes.
    static void TearDownTestSuite() { s_home.reset(); }
    void SetUp() override {
        if (!s_display) GTEST_SKIP() << "no display: run inside tests/harness/desktop-session";
    }

    platform::DialogDone record() {
        // Assigning fills the outer optional even when path is empty. A cancelled dialog therefore
        // leaves m_answer holding nullopt, which differs from not having been answered yet.
        return [this](std::optional<fs::path> path) { m_answer = std::move(path); };
    }
    GtkFileChooserDialog* wait_for_chooser() {
        GtkFileChooserDialog* chooser = nullptr;
        // The predicate stores what it finds, so chooser is still null if the time runs out; the
        // tests check for that.
        spin_until([&] { return (chooser = shown_chooser()) != nullptr; });
        return chooser;
    }
    // The chooser loads folders in the background; a choice counts once it reads back.
    void choose(GtkFileChooserDialog* chooser, const fs::path& file) {
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), file.c_str());
        ASSERT_TRUE(spin_until([&] {
            gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
            const bool same = chosen != nullptr && file == chosen;
            g_free(chosen);
            return same;
        }));
    }

    static inline bool s_display = false;
    static inline std::unique_ptr<TempDir> s_home;
    TempDir m_dir;
    // Starts empty for each test, as GoogleTest builds a new fixture object every time.
    Answer m_answer;
};

TEST_F(NativeDialogs, OpenOffersTheFilterInBothCasesAndAnswersTheChosenFile) {
    const fs::path file = m_dir / "Talk.MP3";
    std::ofstream(file) << "x";
    platform::desktop_dialogs()->pick_file({{{"Audio / Video", {"mp3", "3gp"}}}}, record());
    GtkFileChooserDialog* chooser = wait_for_chooser();
    ASSERT_NE(chooser, nullptr);

    const auto filters = filters_of(GTK_FILE_CHOOSER(chooser));
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].name, "Audio / Video");
    // Each extension appears in lower and upper case, so 3gp gives *.3gp and *.3GP. Without the
    // second form, Talk.MP3 would not match its own filter.
    EXPECT_THAT(filters[0].patterns, ::testing::UnorderedElementsAre("*.mp3", "*.MP3", "*.3gp", "*.3GP"));

    choose(chooser, file);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(spin_until([&] { return m_answer.has_value(); }));
    EXPECT_EQ(*m_answer, std::optional(file));
}

TEST_F(NativeDialogs, ACancelledDialogAnswersNothing) {
    platform::desktop_dialogs()->pick_file({}, record());
    GtkFileChooserDialog* chooser = wait_for_chooser();
    ASSERT_NE(chooser, nullptr);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(spin_until([&] { return m_answer.has_value(); }));
    EXPECT_EQ(*m_answer, std::nullopt);
    // The answer may come before the window is gone. Waiting also keeps a later test from finding
    // this dialog with shown_chooser().
    EXPECT_TRUE(spin_until([] { return shown_chooser() == nullptr; })) << "the dialog went away";
}

TEST_F(NativeDialogs, SaveProposesTheNameAndAnswersWhereToWrite) {
    platform::desktop_dialogs()->save_file({"Interview 3.srt"}, record());
    GtkFileChooserDialog* chooser = wait_for_chooser();
    ASSERT_NE(chooser, nullptr);
    gchar* proposed = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
    EXPECT_STREQ(proposed, "Interview 3.srt");
    g_free(proposed);

    // The folder change finishes in the background, so the test waits until it reads back;
    // accepting earlier could answer with a path in the previous folder.
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), m_dir.path().c_str());
    ASSERT_TRUE(spin_until([&] {
        gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
        const bool there = folder != nullptr && m_dir.path() == folder;
        g_free(folder);
        return there;
    }));
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(spin_until([&] { return m_answer.has_value(); }));
    // The answer joins the folder picked in the dialog with the proposed name. The test never
    // creates that file, so a path that does not exist yet is a valid answer.
    EXPECT_EQ(*m_answer, std::optional(m_dir / "Interview 3.srt"));
}

}  // namespace
}  // namespace orlavinth::test
