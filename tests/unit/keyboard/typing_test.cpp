/*
 * Compares the keystrokes, waits and clipboard contents that KeyboardActions leaves behind with
 * expected lists, and tests how a program's name is taken from its path. The fixture's actions()
 * joins a recording keyboard, a fake clipboard and wait functions that note their length instead
 * of sleeping. The fake keyboard also plays the focused program: it tracks held keys across sends
 * and puts the selection on the clipboard when C goes down under Control. Failures are injected by
 * call number, counted over the recorded calls, so the table tests clear that list for each row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foreground_app.hpp"
#include "shell/typing.hpp"

namespace orlavinth::shell {
namespace {

using namespace std::chrono_literals;
using platform::KeyAction;
using platform::Keystroke;
using platform::NamedKey;

// The overloads let the tables write characters and named keys alike.
Keystroke press(char32_t c) {
    return Keystroke::character(c, KeyAction::press);
}
Keystroke release(char32_t c) {
    return Keystroke::character(c, KeyAction::release);
}
Keystroke press(NamedKey k) {
    return Keystroke::named(k, KeyAction::press);
}
Keystroke release(NamedKey k) {
    return Keystroke::named(k, KeyAction::release);
}

class FakeClipboard : public platform::Clipboard {
public:
    std::optional<std::string> read_text() override {
        // Lets a test tell the read that saves the old text from a read of the copy.
        ++reads;
        return text;
    }
    Result<void> write_text(const std::string& t) override {
        text = t;
        return {};
    }
    // No value stands for a clipboard that holds no text.
    std::optional<std::string> text;
    int reads = 0;
};

// Records what is sent; the focused program copies `selection` when it gets Control+C.
class FakeKeyboard : public platform::Keyboard {
public:
    explicit FakeKeyboard(FakeClipboard& clipboard) : m_clipboard(clipboard) {}

    Result<void> send(std::span<const Keystroke> keystrokes, const platform::Wait&) override {
        // Recorded before the failure check, so a failing send still counts, but none of its
        // keystrokes change `held`.
        calls.emplace_back(keystrokes.begin(), keystrokes.end());
        // Counted from 1; with 0 no send fails, as the list already has an entry here.
        if (static_cast<int>(calls.size()) == fail_on_call) return platform::simulation_failed("boom");
        for (const Keystroke& k : keystrokes) {
            if (k.action == KeyAction::release) {
                // Compares the key alone, since the stored stroke is a press and this one a
                // release.
                std::erase_if(held, [&](const Keystroke& h) { return h.key == k.key; });
                continue;
            }
            // `held` outlives a single send, so Control pressed by an earlier call counts. An
            // empty selection leaves the clipboard as it was.
            if (k == press(NamedKey::letter_c) &&
                std::find(held.begin(), held.end(), press(NamedKey::control)) != held.end() && !selection.empty())
                m_clipboard.text = selection;
            held.push_back(k);
        }
        return {};
    }
    void release_held() override {
        // Clearing afterwards means a second call records nothing more.
        for (const Keystroke& k : held) released_at_end.push_back(Keystroke{k.key, KeyAction::release});
        held.clear();
    }

    std::vector<std::vector<Keystroke>> calls;
    std::vector<Keystroke> held, released_at_end;
    int fail_on_call = 0;
    std::string selection;

private:
    FakeClipboard& m_clipboard;
};

class KeyboardActionsTest : public ::testing::Test {
protected:
    KeyboardActions actions() {
        return KeyboardActions(keyboard, clipboard,
                               TypingWaits{[this](std::chrono::milliseconds d) { waits.push_back("hold " + ms(d)); },
                                           [this](std::chrono::milliseconds d) {
                                               waits.push_back("pump " + ms(d));
                                               // Calling an empty std::function would throw, and
                                               // only the nesting test sets one.
                                               if (during_pump) during_pump();
                                           }});
    }
    static std::string ms(std::chrono::milliseconds d) { return std::to_string(d.count()); }

    FakeClipboard clipboard;
    // Keeps a reference to `clipboard`, so it is declared after it.
    FakeKeyboard keyboard{clipboard};
    std::vector<std::string> waits;
    std::function<void()> during_pump;
};

TEST_F(KeyboardActionsTest, TypeTextSendsTheWholeTextAsOneInjectionAfter100Ms) {
    // A newline and a tab go out as named keys, while a carriage return stays a character. The
    // four UTF-8 bytes F0 9F 98 80 decode to the single code point U+1F600, hence one press and
    // one release.
    const struct {
        std::string text;
        std::vector<Keystroke> keystrokes;
    } cases[] = {
        {"a\tb\nc",
         {press(U'a'), release(U'a'), press(NamedKey::tab), release(NamedKey::tab), press(U'b'), release(U'b'),
          press(NamedKey::enter), release(NamedKey::enter), press(U'c'), release(U'c')}},
        {"\xF0\x9F\x98\x80\r", {press(U'\U0001F600'), release(U'\U0001F600'), press(U'\r'), release(U'\r')}},
        {"é漢", {press(U'é'), release(U'é'), press(U'漢'), release(U'漢')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        keyboard.calls.clear();
        waits.clear();
        ASSERT_TRUE(actions().type_text(c.text).ok());
        ASSERT_EQ(keyboard.calls.size(), 1U);
        EXPECT_EQ(keyboard.calls[0], c.keystrokes);
        EXPECT_EQ(waits, std::vector<std::string>{"hold 100"});
    }
}

TEST_F(KeyboardActionsTest, TypeTextSendsNothingForEmptyOrRefusedText) {
    // Text is checked as a whole before anything is sent: "a\xFF" yields no call even for its
    // valid "a". The explicit length 3 keeps the null byte, at which a plain literal would end.
    const struct {
        std::string text;
        int fail_on_call;
        std::string error;  // "" for success
        std::size_t calls;
    } cases[] = {
        {"", 0, "", 0},
        {std::string("a\0b", 3), 0,
         "Failed to type text: you tried to simulate invalid input: (the text contained a null byte)", 0},
        {"a\xFF", 0, "Failed to type text: you tried to simulate invalid input: (the text is not valid UTF-8)", 0},
        {"ab", 1, "Failed to type text: simulating input failed: (boom)", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        keyboard.calls.clear();
        keyboard.fail_on_call = c.fail_on_call;
        waits.clear();
        const Result<void> r = actions().type_text(c.text);
        EXPECT_EQ(r.ok() ? "" : r.error().message(), c.error);
        EXPECT_EQ(keyboard.calls.size(), c.calls);
        // The wait comes even when nothing is sent.
        EXPECT_EQ(waits, std::vector<std::string>{"hold 100"});
    }
}

TEST_F(KeyboardActionsTest, DeleteCharsPressesBackspaceAtMost500TimesEachOnItsOwn) {
    // The cap is silent: 10'000 makes 500 calls and still succeeds. With the third call failing, a
    // count of 10 stops at 3 calls, the failed one included.
    const struct {
        std::uint32_t count;
        int fail_on_call;
        std::size_t calls;
        std::string error;
    } cases[] = {
        {0, 0, 0, ""},
        {3, 0, 3, ""},
        {10'000, 0, 500, ""},
        {10, 3, 3, "Failed to press backspace: simulating input failed: (boom)"},  // the first failure stops
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        keyboard.calls.clear();
        keyboard.fail_on_call = c.fail_on_call;
        waits.clear();
        const Result<void> r = actions().delete_chars(c.count);
        EXPECT_EQ(r.ok() ? "" : r.error().message(), c.error);
        EXPECT_EQ(keyboard.calls.size(), c.calls);
        for (const auto& call : keyboard.calls)
            EXPECT_EQ(call, (std::vector<Keystroke>{press(NamedKey::backspace), release(NamedKey::backspace)}));
        EXPECT_EQ(waits, std::vector<std::string>{"hold 100"});
    }
}

TEST_F(KeyboardActionsTest, SelectedTextCopiesAndPutsTheOldClipboardBack) {
    const struct {
        std::optional<std::string> before;
        std::string selection;
        std::string reply;
        std::optional<std::string> after;
    } cases[] = {
        {"old", "chosen", "chosen", "old"},
        {"old", "", "", "old"},                        // nothing selected reads as empty, not as the old contents
        {std::nullopt, "chosen", "chosen", "chosen"},  // no text to restore: the copy stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection);
        clipboard.text = c.before;
        keyboard.selection = c.selection;
        keyboard.calls.clear();
        waits.clear();
        const Result<std::string> r = actions().selected_text();
        ASSERT_TRUE(r.ok()) << r.error().message();
        EXPECT_EQ(*r, c.reply);
        EXPECT_EQ(clipboard.text, c.after);
        // Three separate sends, each with its own error message when it fails.
        EXPECT_EQ(keyboard.calls,
                  (std::vector<std::vector<Keystroke>>{{press(NamedKey::control)},
                                                       {press(NamedKey::letter_c), release(NamedKey::letter_c)},
                                                       {release(NamedKey::control)}}));
        // A failed first send leaves only the 120 ms pump, so that one comes before the keystrokes
        // and the 160 ms one after them.
        EXPECT_EQ(waits, (std::vector<std::string>{"pump 120", "pump 160"}));
    }
}

TEST_F(KeyboardActionsTest, SelectedTextFailsOnAKeystrokeButRestoresTheClipboardAndReleasesControl) {
    // What is left to release depends on how far the sends got. When the first fails, the fake has
    // not noted Control as held; when the second or third fails, Control is still down from the
    // first.
    const struct {
        int fail_on_call;
        std::string error;
        std::vector<Keystroke> released_at_end;
    } cases[] = {
        {1, "Ctrl down failed: simulating input failed: (boom)", {}},
        {2, "C press failed: simulating input failed: (boom)", {release(NamedKey::control)}},
        {3, "Ctrl up failed: simulating input failed: (boom)", {release(NamedKey::control)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fail_on_call);
        clipboard.text = "old";
        clipboard.reads = 0;
        keyboard.selection = "chosen";
        keyboard.fail_on_call = c.fail_on_call;
        keyboard.calls.clear();
        keyboard.released_at_end.clear();
        waits.clear();
        const Result<std::string> r = actions().selected_text();
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), c.error);
        EXPECT_EQ(clipboard.text, "old");
        EXPECT_EQ(clipboard.reads, 1);  // the copy is never read
        EXPECT_TRUE(keyboard.held.empty());
        EXPECT_EQ(keyboard.released_at_end, c.released_at_end);
        EXPECT_EQ(waits, std::vector<std::string>{"pump 120"});
    }
}

TEST_F(KeyboardActionsTest, AnActionStartedFromInsideAnotherOnesWaitIsRefused) {
    std::optional<Result<void>> nested;
    // selected_text pumps twice, so the check keeps the first nested result. The nested call comes
    // from a different KeyboardActions object, so the refusal cannot rest on state inside one
    // instance.
    during_pump = [&] {
        if (!nested) nested = actions().type_text("x");
    };
    clipboard.text = "old";
    ASSERT_TRUE(actions().selected_text().ok());
    ASSERT_TRUE(nested.has_value());
    ASSERT_FALSE(nested->ok());
    EXPECT_EQ(nested->error().message(),
              "Failed to type text: simulating input failed: (another keyboard action is still running)");
    // This wait is a hold, so during_pump does not run again.
    EXPECT_TRUE(actions().type_text("x").ok());  // and is free again afterwards
}

TEST(ProgramStem, IsTheFileNameWithoutItsLastExtension) {
    // Both slash styles separate folders, and only the last dot cuts: "archive.tar.gz" keeps
    // "archive.tar". A name without a dot is returned whole.
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Tools\\Editor.exe", "Editor"},
        {"/usr/bin/python3.11", "python3"},
        {"/opt/app/editor", "editor"},
        {"/x/archive.tar.gz", "archive.tar"},
        {"name", "name"},
    };
    for (const auto& [path, stem] : cases) EXPECT_EQ(platform::program_stem(path), stem) << path;
}

}  // namespace
}  // namespace orlavinth::shell
