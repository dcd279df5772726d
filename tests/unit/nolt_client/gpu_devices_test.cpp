/*
 * Checks how a printed JSON list of GPU devices is parsed into entries and written back, and how
 * white space is trimmed from text. A parse gives either the whole list or one fixed error
 * message, so a single bad entry discards the good ones too. The trimming test stands apart and
 * uses no device data.
 */
#include <gtest/gtest.h>

#include "base/text_trim.hpp"
#include "sidecar_client/nolt_devices.hpp"

namespace orlavinth::sidecar_client {
namespace {

TEST(GpuDevices, ReadsTheListAndKeepsItsOrder) {
    auto none = parse_gpu_devices(" []\n");
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());

    // The printed order is kept, index 1 before 0, and not sorted. Members may come in any order
    // and the extra vram is dropped; writing back uses a fixed member order.
    auto two = parse_gpu_devices(
        R"([{"index":1,"name":"Vulkan1","description":"Big","type":"gpu","vram":8},
            {"type":"igpu","description":"","name":"Vulkan0","index":0}])");
    ASSERT_TRUE(two.ok());
    ASSERT_EQ(two->size(), 2U);
    EXPECT_EQ(to_json((*two)[0]).dump(), R"({"index":1,"name":"Vulkan1","description":"Big","type":"gpu"})");
    EXPECT_EQ(to_json((*two)[1]).dump(), R"({"index":0,"name":"Vulkan0","description":"","type":"igpu"})");
}

TEST(GpuDevices, RefusesTheWholeOutputForOneBadEntry) {
    const char* refused[] = {
        R"([{"index":0,"name":"a","type":"gpu"}])",                     // no description
        R"([{"index":0,"name":"a","description":null,"type":"gpu"}])",  // null description
        R"([{"index":0.5,"name":"a","description":"","type":"gpu"}])",  // fractional index
        R"([{"index":0,"name":"a","name":"b","description":"","type":"gpu"}])",
        R"([] trailing)",
        R"({"index":0})",
        "",
    };
    for (const char* output : refused) {
        auto parsed = parse_gpu_devices(output);
        ASSERT_FALSE(parsed.ok()) << output;
        EXPECT_EQ(parsed.error().message(), "failed to parse nolt devices output");
    }
}

TEST(TrimWhiteSpace, TrimsUnicodeWhiteSpaceOnlyAtTheEnds) {
    EXPECT_EQ(trim_white_space(" \t\r\n a b \n"), "a b");
    EXPECT_EQ(trim_white_space("\xE3\x80\x80wide\xC2\xA0"), "wide");  // ideographic space, no-break space
    // Unicode spaces such as U+2003 also begin with byte E2, so trimming must look at whole
    // characters.
    EXPECT_EQ(trim_white_space("\xE2\x82\xAC"), "\xE2\x82\xAC");      // a three-byte letter stays
    EXPECT_EQ(trim_white_space("  "), "");
    // FF is not valid UTF-8; it counts as text, so trimming stops there.
    EXPECT_EQ(trim_white_space("x\xFF "), "x\xFF");
}

}  // namespace
}  // namespace orlavinth::sidecar_client
