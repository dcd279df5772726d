/*
 * Checks two readers of sidecar output: parse_ready_signal, which takes a port from one JSON line,
 * and stderr_diagnostic, which cuts error text to a bounded size. The first gives a port or an
 * exact error message, the second plain text with no failure result. The tests pass in fixed
 * strings, so no process is started.
 */
#include <gtest/gtest.h>

#include <string>

#include "sidecar_client/nolt_ready.hpp"

namespace orlavinth::sidecar_client {
namespace {

struct ReadyCase {
    const char* line;
    // Zero could not stand for refusal, because port 0 is accepted below.
    int port;             // -1: refused
    const char* message;  // the reader's message when refused
};

TEST(ReadySignal, AcceptsOnlyAnObjectWithAStatusAndAPortThatFits) {
    // An unsigned 16-bit number ends at 65535, so 70000 and -1 are out of range, while 50123.5 and
    // "50123" fail by type. The status must be a string but may say anything, and unknown members
    // such as pid are ignored.
    const ReadyCase cases[] = {
        {R"({"status":"ready","port":50123})", 50123, ""},
        {R"({"status":"ready","port":50123,"pid":4711})", 50123, ""},
        {R"({"port":0,"status":"anything"})", 0, ""},
        {"{\"status\":\"ready\",\"port\":65535}", 65535, ""},
        {"", -1, "EOF while parsing a value at line 1 column 0"},
        {R"({"port":50123})", -1, "missing field `status`"},
        {R"({"status":"ready"})", -1, "missing field `port`"},
        {R"({"status":"ready","port":70000})", -1, "invalid value: integer `70000`, expected u16"},
        {R"({"status":"ready","port":50123.5})", -1, "invalid type: floating point `50123.5`, expected u16"},
        {R"({"status":"ready","port":-1})", -1, "invalid value: integer `-1`, expected u16"},
        {R"({"status":"ready","port":"50123"})", -1, R"(invalid type: string "50123", expected u16)"},
        {R"({"status":1,"port":50123})", -1, "invalid type: integer `1`, expected a string"},
        {R"({"status":"ready","port":1,"port":2})", -1, "duplicate field `port`"},
        {R"([50123])", -1, "invalid type: sequence, expected struct ReadySignal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Result<std::uint16_t> port = parse_ready_signal(c.line);
        if (c.port >= 0) {
            ASSERT_TRUE(port.ok()) << port.error().message();
            EXPECT_EQ(*port, c.port);
        } else {
            ASSERT_FALSE(port.ok());
            EXPECT_EQ(port.error().message(), c.message);
        }
    }
}

TEST(ReadySignal, RefusesAnythingAfterTheObject) {
    EXPECT_FALSE(parse_ready_signal(R"({"status":"ready","port":1} x)").ok());
    EXPECT_FALSE(parse_ready_signal(R"({"status":"ready","port":1}{})").ok());
    // A log line is not a ready line, whatever follows it.
    EXPECT_FALSE(parse_ready_signal("starting up").ok());
}

TEST(StderrDiagnostic, KeepsTheFirst4096BytesWithoutSplittingACharacter) {
    // "€" is three bytes; placed at 4094..4096 it would be split by a cut at 4096.
    const std::string line = std::string(4094, 'a') + "\xE2\x82\xAC" + std::string(903, 'b') + "\n";
    // 4094 + 3 + 903 + 1 bytes. A plain cut at 4096 would keep two of the sign's three bytes, so
    // the whole sign goes and 4094 bytes remain.
    ASSERT_EQ(line.size(), 5001U);
    EXPECT_EQ(stderr_diagnostic(line), std::string(4094, 'a'));

    // Here the sign fills bytes 4093 to 4095 and ends exactly at the limit, so it stays.
    const std::string exact = std::string(4093, 'a') + "\xE2\x82\xAC" + "tail";
    EXPECT_EQ(stderr_diagnostic(exact), std::string(4093, 'a') + "\xE2\x82\xAC");

    EXPECT_EQ(stderr_diagnostic("short line\n"), "short line\n");
    // Invalid UTF-8 gives an empty result, not a repaired or shortened one.
    EXPECT_EQ(stderr_diagnostic("bad \xFF byte\n"), "");
}

}  // namespace
}  // namespace orlavinth::sidecar_client
