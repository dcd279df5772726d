// The crash e-mail: percent-encoding of its body, the log tail it carries, the link's form and the diagnostics.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "base/build_info.hpp"
#include "shell/crash_report.hpp"
#include "shell/setup.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::shell {
namespace {

TEST(CrashMail, PercentEncodesEveryByteButTheUnreservedOnes) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    // Encoding works byte by byte with upper-case hex digits: "é" is the two bytes C3 A9 in UTF-8
    // and becomes "%C3%A9". The explicit length 3 keeps the leading zero byte from ending the
    // string early.
    const Case cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"é", "%C3%A9"},
        {" ", "%20"},
        {"\n", "%0A"},
        {"a+b&c=d?e#f/g:h%", "a%2Bb%26c%3Dd%3Fe%23f%2Fg%3Ah%25"},
        {std::string("\x00\x7F\xFF", 3), "%00%7F%FF"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(percent_encode(c.text), c.encoded) << c.text;
}

// The address goes in as it is, while the whole body is encoded: the line break between D1 and D2
// turns into %0A and the spaces of the template into %20.
TEST(CrashMail, FormsTheLinkFromAddressBodyTemplateAndEncodedBody) {
    const std::string link = crash_mail_link("help@example.invalid", "D1\nD2", "log é");
    EXPECT_EQ(link,
              "mailto:help@example.invalid?subject=Orlavinth%20crash%20report&body="
              "Please%20describe%20what%20you%20were%20doing%20when%20Orlavinth%20crashed%3A%0A%0A%0A"
              "---%20diagnostics%20---%0AD1%0AD2%0A%0A---%20recent%20logs%20---%0Alog%20%C3%A9");
    // Without a support address the link still opens a mail with the body.
    EXPECT_TRUE(crash_mail_link("", "", "").starts_with("mailto:?subject=Orlavinth%20crash%20report&body=Please"));
}

class LogTail : public ::testing::Test {
protected:
    // Each call truncates the same file, so a case sees its own bytes alone. The temporary stream
    // closes at the end of its statement, so the content is written before the path is returned.
    std::filesystem::path write(const std::string& bytes) {
        const auto file = m_dir / "log.txt";
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    test::TempDir m_dir;
};

TEST_F(LogTail, KeepsTheLastFourThousandCharactersNotBytes) {
    struct Case {
        const char* name;
        std::string content;
        std::string tail;
    };
    const std::string short_text = "a short log é\n";
    const std::string four_thousand_e_acute = [] {
        std::string s;
        for (int i = 0; i < 4000; ++i) s += "é";
        return s;
    }();
    // The limit counts characters. "ab" plus 4000 two-byte characters is 8002 bytes, and the tail
    // starts at byte 2. The four-byte character plus 3999 letters is exactly 4000 characters in
    // 4003 bytes, so it is kept whole, where a cut at 4000 bytes would split it.
    const Case cases[] = {
        {"shorter than the limit", short_text, short_text},
        {"exactly at the limit", std::string(4000, 'x'), std::string(4000, 'x')},
        {"cut before the last 4000 ASCII characters", "head" + std::string(4000, 'x'), std::string(4000, 'x')},
        // 8000 bytes of two-byte characters: the tail is 4000 characters, never a split character.
        {"cut at a character boundary", "ab" + four_thousand_e_acute, four_thousand_e_acute},
        {"a four-byte character at the cut", "\xF0\x9F\x98\x80" + std::string(3999, 'y'),
         "\xF0\x9F\x98\x80" + std::string(3999, 'y')},
        {"not UTF-8", "fine\xFF\xFE", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(log_tail(write(c.content)), c.tail) << c.name;
    // A missing file gives an empty tail, as text that is not UTF-8 does, so the caller has no
    // error to handle.
    EXPECT_EQ(log_tail(m_dir / "missing.txt"), "");
}

TEST(Diagnostics, HasTheSevenLinesInOrder) {
    const std::string text = diagnostics_text();
    // regex_match must cover the whole text, so an extra line or a final line break fails. The
    // fixed Arch and Platform values tie this test to x86_64 Linux.
    const std::regex form(
        "Commit Hash: [0-9a-f]{7}\nArch: x86_64\nPlatform: linux\nOS: linux\nOS Version: [^\n]+\n"
        "Models: List of models\nAVX2: (true|false)");
    EXPECT_TRUE(std::regex_match(text, form)) << text;
    EXPECT_NE(text.find("Commit Hash: " + build_info::commit_hash() + "\n"), std::string::npos);
    // Asks the processor running the test, so the expected value differs between machines.
    EXPECT_TRUE(text.ends_with(__builtin_cpu_supports("avx2") ? "AVX2: true" : "AVX2: false"));
}

}  // namespace
}  // namespace orlavinth::shell
