#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/key_batches.hpp"

namespace orlavinth::platform::x11 {
namespace {

// Upper-case letters stand for characters that need a spare key code, lower-case ones for characters the
// keyboard map already has; each appears as a press and a release.
std::vector<KeyNeed> keys(const std::string& text) {
    std::vector<KeyNeed> out;
    for (char c : text) {
        const bool spare = c >= 'A' && c <= 'Z';
        out.push_back({static_cast<unsigned long>(c), spare});
        out.push_back({static_cast<unsigned long>(c), spare});
    }
    return out;
}

std::string describe(const std::vector<KeyBatch>& batches) {
    std::string out;
    for (const KeyBatch& b : batches) {
        out += std::to_string(b.end) + ":";
        for (unsigned long sym : b.binds) out += static_cast<char>(sym);
        out += " ";
    }
    return out;
}

TEST(KeyBatches, AreCutOnlyWhenTheSpareKeyCodesRunOut) {
    const struct {
        std::string text;
        std::size_t spare;
        std::string batches;  // "end:binds " per batch
    } cases[] = {
        {"", 3, ""},
        {"abc", 0, "6: "},
        {"AbAC", 3, "8:AC "},
        {"ABCA", 2, "4:AB 8:CA "},
        {"AbcB", 1, "6:A 8:B "},  // keys from the map stay in the batch they follow
        {"ABAB", 2, "8:AB "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto needs = keys(c.text);
        const Result<std::vector<KeyBatch>> planned = plan_key_batches(needs, c.spare);
        ASSERT_TRUE(planned.ok()) << planned.error().message();
        EXPECT_EQ(describe(*planned), c.batches);
    }
}

TEST(KeyBatches, FailWhenACharacterNeedsASpareKeyCodeAndThereIsNone) {
    const auto needs = keys("aB");
    const Result<std::vector<KeyBatch>> planned = plan_key_batches(needs, 0);
    ASSERT_FALSE(planned.ok());
    EXPECT_EQ(planned.error().message(),
              "simulating input failed: (the keyboard map has no spare key code for a character)");
}

}  // namespace
}  // namespace orlavinth::platform::x11
