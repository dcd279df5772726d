#include <gtest/gtest.h>

#include "base/error.hpp"

namespace orlavinth {
namespace {

Result<int> parse_port(const std::string& s) {
    if (s.empty()) return Error("empty port");
    return std::stoi(s);
}

TEST(Error, ContextBuildsAChainWhoseOutermostMessageIsShown) {
    Result<int> r = parse_port("").context("reading settings").context("starting");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "starting");
    EXPECT_EQ(r.error().chain(), "starting: reading settings: empty port");
    ASSERT_NE(r.error().cause(), nullptr);
    EXPECT_EQ(r.error().cause()->cause()->message(), "empty port");
    EXPECT_GT(r.error().cause()->cause()->where().line(), 0u);
}

TEST(Error, ContextLeavesSuccessUntouched) {
    Result<int> r = parse_port("8080").context("reading settings");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, 8080);

    Result<void> v = Result<void>{}.context("unused");
    EXPECT_TRUE(v.ok());
    Result<void> f = Result<void>(Error("disk full")).context("saving");
    EXPECT_EQ(f.error().chain(), "saving: disk full");
}

}  // namespace
}  // namespace orlavinth
