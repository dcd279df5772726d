// Cutting outside text to size: never inside a character, and always valid UTF-8 for messages.
#include <gtest/gtest.h>

#include <string>

#include "base/utf8_text.hpp"

namespace orlavinth {
namespace {

struct TailCase {
    const char* name;
    std::string text;
    std::size_t max;
    std::string tail;
};

TEST(Utf8Tail, KeepsTheEndStartingAtACharacter) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    // Limits count bytes. "a" and two euro signs make 7 bytes: a limit of 4 would start at index
    // 3, inside the first euro, so the cut moves on to index 4 and keeps 3 bytes. With only
    // continuation bytes, the start moves from 3 to 6 and stops there, leaving 2 of 8.
    const std::vector<TailCase> cases{
        {"short_enough", "abc", 3, "abc"},
        {"ascii", "abcdef", 2, "ef"},
        {"cut_inside_a_character", "a" + euro + euro, 4, euro},
        {"cut_at_a_character", "a" + euro + euro, 6, euro + euro},
        {"nothing_left", euro, 2, ""},
        {"stray_continuation_bytes", std::string(8, '\x80'), 5, std::string(2, '\x80')},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(utf8_tail(c.text, c.max)), c.tail);
    }
}

TEST(ShortenedText, KeepsStartAndEndOfLongTextAsValidUtf8) {
    EXPECT_EQ(shortened_text("/short/path", 64), "/short/path");
    // Text within the limit is still repaired: the invalid byte becomes U+FFFD.
    EXPECT_EQ(shortened_text("bad\xFF", 64), "bad\xEF\xBF\xBD");

    std::string long_path = "/home/";
    // Two-byte characters bring the path to 6 + 2000 + 10 = 2016 bytes, far over the limit of 100.
    for (int i = 0; i < 1000; ++i) long_path += "\xC3\xA9";
    long_path += "/model.bin";
    const std::string shown = shortened_text(long_path, 100);
    EXPECT_LE(shown.size(), 104U);  // and the three bytes of the ellipsis
    EXPECT_EQ(shown.rfind("/home/", 0), 0U);
    EXPECT_EQ(shown.substr(shown.size() - 10), "/model.bin");
    EXPECT_NE(shown.find("\xE2\x80\xA6"), std::string::npos);
    EXPECT_TRUE(is_valid_utf8(shown));
}

}  // namespace
}  // namespace orlavinth
