/*
 * Checks the table of front-end files built into the program: its order, its lookup by path and
 * the decompression of its entries. The tests read the real table, except the corrupt case, which
 * builds its entry by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/assets.hpp"

namespace orlavinth::assets {
namespace {

TEST(EmbeddedAssets, TableIsSortedAndEveryEntryDecompresses) {
    const auto table = embedded_assets();
    // An empty table would pass both the order check and the loop, so it is ruled out first.
    ASSERT_FALSE(table.empty()) << "the front end was not embedded";
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                               [](const EmbeddedAsset& a, const EmbeddedAsset& b) { return a.path < b.path; }));
    for (const auto& a : table) {
        auto bytes = decompress(a);
        ASSERT_TRUE(bytes.ok()) << a.path;
        EXPECT_FALSE(bytes->empty()) << a.path;
        EXPECT_FALSE(a.mime.empty()) << a.path;
    }
}

TEST(EmbeddedAssets, IndexPageIsFoundWithItsType) {
    const EmbeddedAsset* index = find_asset("/index.html");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->mime, "text/html");
    EXPECT_NE(decompress(*index)->find("<div id=\"root\">"), std::string::npos);
    // Paths are matched with their leading slash, so the same name without it is not found.
    EXPECT_EQ(find_asset("index.html"), nullptr);
    EXPECT_EQ(find_asset("/missing.js"), nullptr);
}

TEST(EmbeddedAssets, CorruptBytesAreAnError) {
    const EmbeddedAsset bad{"/x.js", "text/javascript", "not brotli at all"};
    auto r = decompress(bad);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "corrupt embedded asset /x.js");
}

}  // namespace
}  // namespace orlavinth::assets
