// Typing, deleting, copying the selection and naming the foreground program, against a real GTK text field.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <set>
#include <string>
#include <vector>

#include "desktop_support.hpp"
#include "platform/linux/x11_display.hpp"

namespace orlavinth::test {
namespace {

class Typing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

    MainThreadCommands harness;
    FieldApp field;
};

// The whole core key map, to compare before and after.
std::vector<KeySym> key_map() {
    Result<platform::x11::DisplayPtr> display = platform::x11::open_display();
    if (!display) return {};
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(display->get(), &min, &max);
    KeySym* syms = XGetKeyboardMapping(display->get(), static_cast<KeyCode>(min), max - min + 1, &per);
    std::vector<KeySym> map(syms, syms + (max - min + 1) * per);
    XFree(syms);
    return map;
}

std::size_t distinct_characters(const std::string& text) {
    std::set<gunichar> seen;
    for (const char* p = text.c_str(); *p != '\0'; p = g_utf8_next_char(p)) seen.insert(g_utf8_get_char(p));
    return seen.size();
}

TEST_F(Typing, TypeTextArrivesExactlyInTheFocusedField) {
    // More distinct characters missing from the keyboard map than it has spare key codes: typed in batches.
    const std::string text =
        "Quick brown FOX jumps over 13 lazy DOGS!\tÉtude à Zürich: ça coûte 5 €, ñandú ß.\n"
        "漢字とかな 😀 Ωμέγα ✓ Résumé: WHY? «Ja»";
    ASSERT_GT(distinct_characters(text), 60U);
    const std::vector<KeySym> map_before = key_map();

    const Answer typed = harness.call("type_text", {{"text", text}});
    ASSERT_TRUE(typed.ok) << typed.value;
    EXPECT_EQ(field.wait_for_text(text), text);
    EXPECT_EQ(key_map(), map_before);  // the spare key codes are free again
}

TEST_F(Typing, DeleteCharsRemovesExactlyThatMany) {
    field.set_text("hello wörld");
    ASSERT_TRUE(harness.call("delete_chars", {{"count", 0}}).ok);
    ASSERT_TRUE(harness.call("delete_chars", {{"count", 4}}).ok);
    EXPECT_EQ(field.wait_for_text("hello w"), "hello w");
}

TEST_F(Typing, GetSelectedTextReturnsTheSelectionAndLeavesTheClipboardAsItWas) {
    field.set_clipboard("kept on the clipboard");
    field.set_text("pick me, 選んで");
    field.select_all();

    const Answer selected = harness.call("get_selected_text");
    ASSERT_TRUE(selected.ok) << selected.value;
    EXPECT_EQ(selected.value, "pick me, 選んで");
    EXPECT_EQ(field.clipboard(), "kept on the clipboard");

    // Nothing selected: the empty text, not the old clipboard contents.
    field.set_text("no selection");
    const Answer nothing = harness.call("get_selected_text");
    ASSERT_TRUE(nothing.ok) << nothing.value;
    EXPECT_EQ(nothing.value, "");
    EXPECT_EQ(field.clipboard(), "kept on the clipboard");
}

TEST_F(Typing, GetForegroundAppNamesTheFocusedProgram) {
    const Answer app = harness.call("get_foreground_app");
    ASSERT_TRUE(app.ok);
    EXPECT_EQ(app.value, "text_field_app");
}

}  // namespace
}  // namespace orlavinth::test
