// The clean-up of recogniser text, on the examples the product was specified with.
#include <gtest/gtest.h>

#include <string>

#include "engines/text_cleanup.hpp"

namespace orlavinth::engines {
namespace {

// Pairs of input and expected text drive three string functions: one removes tags and tidies white
// space, one rewrites text that is nearly all capitals, and one trims the ends. A further test
// chains the first two, since the result depends on tags being gone before letters are counted.
struct Case {
    std::string input;
    std::string expected;
};

TEST(TextCleanup, StripModelTags) {
    // A tag needs 1 to 16 allowed characters between its brackets; a space or hyphen disqualifies
    // it. In "<<en>>" the inner tag goes and the empty pair left over stays.
    const Case cases[] = {
        {"<|en|><|NEUTRAL|>hello  world", "hello world"},
        {"a <b> c", "a c"},
        {"x < y > z", "x < y > z"},
        {"<>", "<>"},
        {"<unk>", ""},
        {"</s> done", "done"},
        {"<a-b> ok", "<a-b> ok"},
        {"<<en>>", "<>"},
        {"he<x>llo", "hello"},
        {"<abcdefghijklmnop>x", "x"},                      // 16 tag characters
        {"<abcdefghijklmnopq>x", "<abcdefghijklmnopq>x"},  // 17 stay
        {"  tabs\tand\nnewlines  ", "tabs and newlines"},
        {"a\u00a0b\u3000c\u2028d\u0085e\u200af", "a b c d e f"},  // Unicode white space
        {"ab\u200bc", "ab\u200bc"},                               // a zero-width space is none
        {"<", "<"},
        {"x <", "x <"},
        {"caf\u00e9 <|zh|>\u4f60\u597d", "caf\u00e9 \u4f60\u597d"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(strip_model_tags(c.input), c.expected) << "input: " << c.input;
}

TEST(TextCleanup, FixAllCapsText) {
    // The share of capitals decides: 5 of 6 letters is converted, 5 of 7 is not. A digit does not
    // use up the sentence capital, hence "3Rd".
    const Case cases[] = {
        {"HELLO WORLD. HOW ARE YOU?", "Hello world. How are you?"},
        {"I THINK I'M RIGHT", "I think I'm right"},
        {"I'LL GO! WAIT", "I'll go! Wait"},
        {"WHAT? NO", "What? No"},
        {"HELLO, WORLD", "Hello, world"},
        {"OK", "Ok"},
        {"3RD PLACE", "3Rd place"},
        {"\u00c9COLE NORMALE", "\u00c9cole normale"},
        {"YES, I. NO", "Yes, i. No"},
        {"HELLO a", "Hello a"},    // U = 5, L = 1
        {"HELLO ab", "HELLO ab"},  // U = 5, L = 2
        {"Hello World", "Hello World"},
        {"NASA is great", "NASA is great"},
        {"\u00e9\u00e9", "\u00e9\u00e9"},
        {".", "."},
        {"", ""},
        {"ONE\nTWO  THREE", "One\nTwo  three"},  // a line feed capitalises; spacing is kept
        {"STRASSE \u00dfX", "Strasse \u00dfx"},  // ß lower-cases to itself
        {"OK. \u00dfAB", "Ok. SSab"},            // full upper-case mapping: one letter becomes two
    };
    for (const Case& c : cases) EXPECT_EQ(fix_all_caps_text(c.input), c.expected) << "input: " << c.input;
}

TEST(TextCleanup, BothStepsInOrder) {
    EXPECT_EQ(fix_all_caps_text(strip_model_tags("<|en|>HELLO  THERE. i AM HERE")), "Hello there. I am here");
    // Unstripped, the tag's "en" would make it 5 capitals of 7 letters, the same as "HELLO ab",
    // which stays unchanged.
    EXPECT_EQ(fix_all_caps_text(strip_model_tags("<|en|>HELLO")), "Hello");
}

TEST(TextCleanup, TrimUnicodeWhitespace) {
    const Case cases[] = {
        {"  hi \n", "hi"}, {"\u3000x y\u00a0", "x y"}, {" \t ", ""}, {"<b>", "<b>"}, {"", ""},
    };
    // Only the ends are trimmed; tags stay.
    for (const Case& c : cases) EXPECT_EQ(trim_unicode_whitespace(c.input), c.expected) << "input: " << c.input;
}

}  // namespace
}  // namespace orlavinth::engines
