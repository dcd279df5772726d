/*
 * Checks the helpers for serving local files: turning a request path into a file path, answering a
 * byte range, and choosing a content type. The tests are tables of inputs and results, with no
 * server and no real files. Ranges take two steps: `answer_range` decides the kind and the
 * numbers, and `content_range` turns them into the header text.
 */
#include <gtest/gtest.h>

#include "platform/asset_protocol.hpp"

namespace orlavinth::platform {
namespace {

TEST(AssetProtocol, NamesTheFileOfARequestPath) {
    struct Case {
        const char* request;
        const char* path;  // null: refused
    };
    // The leading slash is not doubled: `/%2Fhome` and `/home` both give `/home`. The refused rows
    // hold an escape cut short, one with non-hex digits, and an encoded zero byte, which would end
    // the path early in C calls.
    const Case cases[] = {
        {"/%2Fhome%2Fme%2FRecording%20one.wav", "/home/me/Recording one.wav"},
        {"/home/me/a.mp3", "/home/me/a.mp3"},
        {"/%2Fhome%2Fme%2F%C3%A9t%C3%A9.wav", "/home/me/\xc3\xa9t\xc3\xa9.wav"},
        {"/%2Fhome%2Fme%2F..%2F..%2Fetc%2Fpasswd", "/etc/passwd"},  // normalised, then the scope decides
        {"/%2Fa%2", nullptr},
        {"/%2Fa%zz", nullptr},
        {"/%2Fa%00b", nullptr},
    };
    for (const Case& c : cases) {
        const auto path = local_asset_path(c.request);
        if (c.path == nullptr) {
            EXPECT_FALSE(path.ok()) << c.request;
        } else {
            ASSERT_TRUE(path.ok()) << c.request << ": " << path.error().message();
            EXPECT_EQ(path->string(), c.path) << c.request;
        }
    }
}

TEST(AssetProtocol, AnswersByteRanges) {
    using Kind = RangeAnswer::Kind;
    struct Case {
        const char* header;  // null: none
        std::uint64_t size;
        Kind kind;
        std::uint64_t first;
        std::uint64_t length;
        const char* content_range;  // null: none sent
    };
    // For 100 bytes, `90-200` is cut at the last byte, 99, leaving 10 bytes, and `-30` starts at
    // 100 - 30 = 70. A valid range with nothing to send is unsatisfiable, while a malformed or
    // multiple one is ignored and gives the whole file. The last row is capped at 8388608 bytes.
    const Case cases[] = {
        {nullptr, 100, Kind::whole, 0, 0, nullptr},
        {"bytes=0-", 100, Kind::partial, 0, 100, "bytes 0-99/100"},
        {"bytes=10-19", 100, Kind::partial, 10, 10, "bytes 10-19/100"},
        {"bytes=90-200", 100, Kind::partial, 90, 10, "bytes 90-99/100"},
        {"bytes=-30", 100, Kind::partial, 70, 30, "bytes 70-99/100"},
        {"bytes=-300", 100, Kind::partial, 0, 100, "bytes 0-99/100"},
        {" bytes=5-5", 100, Kind::partial, 5, 1, "bytes 5-5/100"},
        {"bytes=100-", 100, Kind::unsatisfiable, 0, 0, "bytes */100"},
        {"bytes=0-", 0, Kind::unsatisfiable, 0, 0, "bytes */0"},
        {"bytes=-0", 100, Kind::unsatisfiable, 0, 0, "bytes */100"},
        {"bytes=0-1,5-6", 100, Kind::whole, 0, 0, nullptr},
        {"bytes=9-3", 100, Kind::whole, 0, 0, nullptr},
        {"bytes=x-", 100, Kind::whole, 0, 0, nullptr},
        {"items=0-5", 100, Kind::whole, 0, 0, nullptr},
        {"bytes=0-99999999", 100'000'000, Kind::partial, 0, k_max_bounded_range, "bytes 0-8388607/100000000"},
    };
    for (const Case& c : cases) {
        const auto header = c.header ? std::optional<std::string_view>(c.header) : std::nullopt;
        const RangeAnswer a = answer_range(header, c.size);
        const std::string what = c.header ? c.header : "(none)";
        EXPECT_EQ(a.kind, c.kind) << what;
        // `first` and `length` mean something only for a partial answer, so the zeros in the other
        // rows are not compared.
        if (a.kind != Kind::partial) {
            if (c.content_range) {
                EXPECT_EQ(content_range(a, c.size), c.content_range) << what;
            }
            continue;
        }
        EXPECT_EQ(a.first, c.first) << what;
        EXPECT_EQ(a.length, c.length) << what;
        // True for `90-200`, where 90 + 10 = 100, and false for `10-19`, which stops at 20.
        EXPECT_EQ(a.to_end, c.first + c.length == c.size) << what;
        EXPECT_EQ(content_range(a, c.size), c.content_range) << what;
    }
}

TEST(AssetProtocol, TypesFilesByExtension) {
    // Letter case in the extension does not matter. A missing or unlisted extension gives the
    // general binary type.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/x.wav", "audio/wav"},
        {"/a/x.MP3", "audio/mpeg"},
        {"/a/x.m4a", "audio/mp4"},
        {"/a/x.webm", "video/webm"},
        {"/a/x.flac", "audio/flac"},
        {"/a/x.ogg", "audio/ogg"},
        {"/a/x", "application/octet-stream"},
        {"/a/x.tar.gz", "application/octet-stream"},
    };
    for (const auto& [path, mime] : cases) EXPECT_EQ(mime_for(path), mime) << path;
}

}  // namespace
}  // namespace orlavinth::platform
