// The loopback relay that serves local files to the web views' media player.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "platform/linux/media_relay.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::platform::gtk {
namespace {

// As a page's encodeURIComponent does it.
std::string encode(const std::string& path) {
    static constexpr std::string_view k_hex = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        // A plain char may be negative for bytes above 127, and the shift below would then give an
        // index outside the digits.
        const auto b = static_cast<unsigned char>(c);
        // Everything else is escaped, the slash too, so a whole path becomes one URL segment:
        // "take #1 50% a+b.wav" turns into "take%20%231%2050%25%20a%2Bb.wav".
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '~';
        if (plain) {
            out.push_back(c);
            continue;
        }
        out.push_back('%');
        out.push_back(k_hex[b >> 4U]);
        out.push_back(k_hex[b & 0xFU]);
    }
    return out;
}

// Gives each test its own relay and a small file to ask for. A request target is the prefix
// followed by the encoded path of the file.
class MediaRelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = MediaRelay::start();
        ASSERT_TRUE(started.ok()) << started.error().message();
        relay = std::move(*started);
        std::smatch m;
        const std::string& base = relay->base_url();
        // The base URL must consist of the loopback address, a port and a token of 64 hex digits.
        // The matches point into the string, so it is held by reference and not matched as a
        // temporary.
        ASSERT_TRUE(std::regex_match(base, m, std::regex(R"(http://127\.0\.0\.1:(\d+)(/[0-9a-f]{64}/))"))) << base;
        port = std::stoi(m[1]);
        // Keeps the slashes on both sides of the token, so an encoded path can be appended
        // directly.
        prefix = m[2];
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before a request is made.
        std::ofstream(file, std::ios::binary) << content;
    }

    // Uses a new client, and so a new connection, for each request.
    httplib::Result get(const std::string& target, httplib::Headers headers = {}) {
        httplib::Client client("127.0.0.1", port);
        return client.Get(target, headers);
    }

    // Comes first because the file's path is built from it, and so that the relay is destroyed
    // before the directory.
    test::TempDir dir;
    // Names that an unencoded URL would cut short or misread.
    std::filesystem::path file = dir / "take #1 50% a+b.wav";
    // 24 bytes: "RIFF" at 0 to 3, the digits at 4 to 13 and the letters at 14 to 23. The expected
    // ranges below count on this.
    std::string content = "RIFF0123456789abcdefghij";
    std::unique_ptr<MediaRelay> relay;
    int port = 0;
    std::string prefix;
};

TEST_F(MediaRelayTest, ServesTheFileWholeOrByRangeWithItsType) {
    struct Case {
        const char* range;  // null: none
        int status;
        std::string body;
        const char* content_range;
    };
    // Both ends of a range are included, so 4-7 is four bytes. A range without a start counts from
    // the end: -3 begins at 24 - 3 = 21. An absent Content-Range reads as an empty string.
    const Case cases[] = {
        {nullptr, 200, content, ""},
        {"bytes=4-7", 206, "0123", "bytes 4-7/24"},
        {"bytes=20-", 206, "ghij", "bytes 20-23/24"},
        {"bytes=-3", 206, "hij", "bytes 21-23/24"},
    };
    for (const Case& c : cases) {
        httplib::Headers headers;
        if (c.range != nullptr) headers.emplace("Range", c.range);
        const auto res = get(prefix + encode(file.string()), headers);
        ASSERT_TRUE(res) << c.range;
        EXPECT_EQ(res->status, c.status) << (c.range ? c.range : "");
        EXPECT_EQ(res->body, c.body) << (c.range ? c.range : "");
        EXPECT_EQ(res->get_header_value("Content-Range"), c.content_range);
        EXPECT_EQ(res->get_header_value("Content-Type"), "audio/wav");
        EXPECT_EQ(res->get_header_value("Accept-Ranges"), "bytes");
    }
}

// Ranges that reach past the end are answered within the file or refused, never with a length the file lacks;
// several ranges get the whole file.
TEST_F(MediaRelayTest, AnswersRangesPastTheEndWithinTheFileOrRefusesThem) {
    struct Case {
        const char* range;
        int status;
        std::string body;
        const char* content_range;
    };
    // The last byte is 23, so a range from 24 on has nothing to give and gets 416 with the file's
    // size. An end that is too large is cut to 23. The huge numbers go beyond 32 bits and up to
    // the largest signed 64-bit value, where adding one would overflow.
    const Case cases[] = {
        {"bytes=20-100", 206, "ghij", "bytes 20-23/24"},
        {"bytes=0-99999999999", 206, content, "bytes 0-23/24"},
        {"bytes=24-", 416, "", "bytes */24"},
        {"bytes=100-200", 416, "", "bytes */24"},
        {"bytes=9223372036854775807-", 416, "", "bytes */24"},
        {"bytes=-0", 416, "", "bytes */24"},
        {"bytes=0-1,3-4", 200, content, ""},
        {"bytes=0-0,100-", 200, content, ""},
    };
    for (const Case& c : cases) {
        const auto res = get(prefix + encode(file.string()), {{"Range", c.range}});
        ASSERT_TRUE(res) << c.range;
        EXPECT_EQ(res->status, c.status) << c.range;
        EXPECT_EQ(res->body, c.body) << c.range;
        EXPECT_EQ(res->get_header_value("Content-Range"), c.content_range) << c.range;
    }
}

// A media player seeks with one range after another on a kept-alive connection: each answer must carry exactly
// the bytes its Content-Length names, also when it takes several reads of the file.
TEST_F(MediaRelayTest, AnswersRangesOneAfterAnotherOnOneConnection) {
    std::string big(300 * 1024, '\0');
    // The second term shifts the 26-letter pattern every 251 bytes, so a long body read 26 bytes
    // off still differs from the expected one.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    const std::filesystem::path large = dir / "long.wav";
    std::ofstream(large, std::ios::binary) << big;

    struct Case {
        const char* range;  // null: none
        int status;
        std::size_t first;
        std::size_t length;
        const char* content_range;
    };
    // Long, short, whole and refused answers follow each other, so bytes left over from one would
    // spoil the next. The last range lies across the 64 KiB mark.
    const Case cases[] = {
        {"bytes=1000-200999", 206, 1000, 200000, "bytes 1000-200999/307200"},
        {"bytes=300000-", 206, 300000, 7200, "bytes 300000-307199/307200"},
        {nullptr, 200, 0, big.size(), ""},
        {"bytes=-70000", 206, big.size() - 70000, 70000, "bytes 237200-307199/307200"},
        {"bytes=0-1,5-9", 200, 0, big.size(), ""},
        {"bytes=400000-", 416, 0, 0, "bytes */307200"},
        {"bytes=65535-65536", 206, 65535, 2, "bytes 65535-65536/307200"},
    };
    httplib::Client client("127.0.0.1", port);
    // By default the client closes the connection after each request, which would hide an answer
    // of the wrong length.
    client.set_keep_alive(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range != nullptr ? c.range : "whole");
        httplib::Headers headers;
        if (c.range != nullptr) headers.emplace("Range", c.range);
        const auto res = client.Get(prefix + encode(large.string()), headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->get_header_value("Content-Range"), c.content_range);
        EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(c.length));
        // A second length or a chunked encoding would leave it unclear where the answer ends.
        EXPECT_EQ(res->get_header_value_count("Content-Length"), 1U);
        EXPECT_FALSE(res->has_header("Transfer-Encoding"));
        // Compared inside EXPECT_TRUE so that a failure prints the size instead of up to 300 KiB
        // of text.
        EXPECT_TRUE(res->body == big.substr(c.first, c.length)) << res->body.size() << " bytes";
    }
}

TEST_F(MediaRelayTest, RefusesAPipeWithoutWaitingForAWriter) {
    const std::filesystem::path fifo = dir / "stream.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The result is checked only after the pipe has been opened for writing below, so that step
    // runs even when the request failed.
    const auto res = get(prefix + encode(fifo.string()));
    // Releases a server thread that would still wait in open() for a writer, so the relay can stop.
    if (const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0) ::close(writer);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
}

TEST_F(MediaRelayTest, ServesNothingWithoutTheTokenTheHostOrAFile) {
    const std::string encoded = encode(file.string());
    // Has the shape of the real prefix, so the refusal must come from comparing the token itself.
    const std::string other_token = "/" + std::string(64, '0') + "/";
    struct Case {
        std::string target;
        httplib::Headers headers;
    };
    // The third target drops the token's last digit and puts the slash back. The Host cases have
    // the right token and file, and even localhost with the right port is refused. The last ones
    // name a missing file, a directory and a broken escape.
    const Case cases[] = {
        {other_token + encoded, {}},
        {"/" + encoded, {}},
        {prefix.substr(0, prefix.size() - 2) + "/" + encoded, {}},
        {prefix + encoded, {{"Host", "localhost:" + std::to_string(port)}}},
        {prefix + encoded, {{"Host", "attacker.example"}}},
        {prefix + encode((dir / "missing.wav").string()), {}},
        {prefix + encode(dir.path().string()), {}},
        {prefix + "%2Fa%zz", {}},
    };
    for (const Case& c : cases) {
        const auto res = get(c.target, c.headers);
        // A refusal has to be a proper HTTP answer, not a dropped connection. Its exact status is
        // left open, as long as it is an error.
        ASSERT_TRUE(res) << c.target;
        EXPECT_GE(res->status, 400) << c.target;
        EXPECT_NE(res->body, content) << c.target;
    }
}

}  // namespace
}  // namespace orlavinth::platform::gtk
