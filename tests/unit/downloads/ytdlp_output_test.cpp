/*
 * Checks the text handling around yt-dlp with literal input: progress lines, error output, release
 * redirects and checksum lists. It also checks the age rule for the stored program with computed
 * times. No program is started and nothing is downloaded.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "downloads/ytdlp_binary.hpp"
#include "downloads/ytdlp_output.hpp"

namespace orlavinth::downloads {
namespace {

using namespace std::chrono_literals;

// The percent text goes into the JSON unescaped, so it must not contain a quote or a backslash.
std::string progress_line(const std::string& percent) {
    return R"({"progress": "NA", "total_bytes": "3000000", "progress_str": ")" + percent + R"("})";
}

TEST(YtdlpOutput, ProgressTemplateIsOneLineOf125Bytes) {
    EXPECT_EQ(k_ytdlp_progress_template.size(), 125u);
    // The closing newline is what separates one progress report from the next when the output is
    // read line by line.
    EXPECT_EQ(k_ytdlp_progress_template.back(), '\n');
}

TEST(YtdlpOutput, ProgressLines) {
    struct Case {
        const char* what;
        std::string line;
        std::optional<double> expected;  // NaN: reported, but not finite
    };
    // The fraction is computed in 32 bits and then widened, so 42.0% becomes 0.41999998688697815
    // and not 0.42. Numbers have to be written that way for the exact comparison below. A line
    // that is no progress report, or has no number in it, gives no value and no error.
    const Case cases[] = {
        {"percent with spaces, in 32-bit precision", progress_line(" 42.0%"), 0.41999998688697815},
        {"carriage returns are dropped", "\r" + progress_line("  0.1%") + "\r", static_cast<double>(0.1F / 100.0F)},
        {"a plus sign", progress_line("+100%"), 1.0},
        {"N/A", progress_line("N/A%"), std::nullopt},
        {"empty", progress_line(""), std::nullopt},
        {"no progress_str member", R"({"progress": "1"})", std::nullopt},
        {"not JSON", R"({"progress": 42.0%)", std::nullopt},
        {"an ordinary line", "[download] Destination: x.m4a", std::nullopt},
        {"too short to be one", R"({"progres)", std::nullopt},
        {"invalid UTF-8 elsewhere in the line",
         R"({"progress": "NA", "x": ")" + std::string("\xFF\xFE") + R"(", "progress_str": "50%"})", 0.5},
        {"infinity is reported, as null later", progress_line("inf%"), std::nan("")},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = ytdlp_progress_of_line(c.line);
        // Has to come before the values are compared: once both agree on having a value, reading
        // the expected one is valid.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        if (!got) continue;
        // NaN never equals itself, so it serves here as a mark for any result that is not finite,
        // such as the infinity of the last row.
        if (std::isnan(*c.expected)) {
            EXPECT_FALSE(std::isfinite(*got)) << c.what;
        } else {
            EXPECT_EQ(*got, *c.expected) << c.what;
        }
    }
}

TEST(YtdlpOutput, BotCheckAndDetails) {
    EXPECT_TRUE(is_bot_check("ERROR: [youtube] x: Sign in to confirm you're not a bot"));
    EXPECT_TRUE(is_bot_check("Use --cookies-from-browser or --cookies for the authentication"));
    // Part of the first message in lower case is not enough to count as a bot check.
    EXPECT_FALSE(is_bot_check("ERROR: sign in to confirm"));

    struct Case {
        const char* text;
        const char* details;
    };
    // Warnings and blank lines are dropped if something else remains, and the indentation of a
    // following line is kept. With warnings alone the text is kept and trimmed only at its two
    // ends, so the space before the inner line break survives.
    const Case cases[] = {
        {"WARNING: x\nERROR: y", "ERROR: y"},
        {"  WARNING: a\r\n\n   \nERROR: b\r\n  more\n", "ERROR: b\n  more"},
        {"\n WARNING: only warnings \nWARNING: two\n", "WARNING: only warnings \nWARNING: two"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ytdlp_error_details(c.text), c.details) << c.text;
    EXPECT_EQ(first_line("ERROR: a\r\nb"), "ERROR: a");
    EXPECT_EQ(first_line(""), "");
}

// Sixty days are 60 * 86'400 = 5'184'000 seconds. That age is still fresh, and so are 999 ms more,
// because the fraction is cut off; one full second more is stale.
TEST(YtdlpBinary, SixtyDaysInWholeSeconds) {
    const SysTime modified = SysTime(std::chrono::seconds(1'700'000'000));
    EXPECT_FALSE(is_ytdlp_stale(modified, modified + 5'184'000s));
    EXPECT_FALSE(is_ytdlp_stale(modified, modified + 5'184'000s + 999ms)) << "whole seconds";
    EXPECT_TRUE(is_ytdlp_stale(modified, modified + 5'184'001s));
    EXPECT_FALSE(is_ytdlp_stale(modified, modified - 1000s)) << "a time in the future is fresh";
}

// The tag is the path component after releases/download, in a full address or a bare path. It
// needs a further component behind it, and a parent step or a percent escape in its place gives no
// tag.
TEST(YtdlpBinary, ReleaseTagOfARedirect) {
    EXPECT_EQ(release_tag_from_location("https://github.com/yt-dlp/yt-dlp/releases/download/2025.06.30/yt-dlp_linux"),
              "2025.06.30");
    EXPECT_EQ(release_tag_from_location("/yt-dlp/yt-dlp/releases/download/v1-rc_2/yt-dlp_linux"), "v1-rc_2");
    EXPECT_EQ(release_tag_from_location("https://objects.example/abc?x=1"), std::nullopt);
    EXPECT_EQ(release_tag_from_location("/releases/download/../evil/yt-dlp"), std::nullopt);
    EXPECT_EQ(release_tag_from_location("/releases/download/a%2Fb/yt-dlp"), std::nullopt);
    EXPECT_EQ(release_tag_from_location("/releases/download/tag-only"), std::nullopt);
}

TEST(YtdlpBinary, ChecksumListLookup) {
    const std::string a(64, 'a');
    const std::string upper = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";
    // Three line shapes: two spaces before the name, a space and an asterisk with a carriage
    // return at the end, and a sum that is not 64 hex digits. Upper-case digits come back in lower
    // case, the malformed line counts as not found, and a name has to match in full.
    const std::string list = a + "  yt-dlp\n" + upper + " *yt-dlp_linux\r\n" + "short  yt-dlp_macos\n";
    EXPECT_EQ(checksum_for(list, "yt-dlp"), a);
    EXPECT_EQ(checksum_for(list, "yt-dlp_linux"), "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789");
    EXPECT_EQ(checksum_for(list, "yt-dlp_macos"), std::nullopt);
    EXPECT_EQ(checksum_for(list, "yt-dlp_lin"), std::nullopt);
    EXPECT_EQ(checksum_for("", "yt-dlp"), std::nullopt);
}

}  // namespace
}  // namespace orlavinth::downloads
