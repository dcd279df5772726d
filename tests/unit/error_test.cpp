/*
 * Checks how an error travels through Result: context() wraps a failure in further messages and
 * leaves a success alone, while ORL_TRY yields the value or makes the enclosing function return
 * the error. parse_port is the source of real failures; the counted helpers wrap it and a plain
 * yes/no check and log each evaluation in a Trace. doubled_port and checked_twice add a mark after
 * each ORL_TRY they get past, so the tests can compare calls and marks with the place where the
 * function had to stop.
 */
#include <gtest/gtest.h>

#include "base/error.hpp"

#include <memory>
#include <string>
#include <vector>

namespace orlavinth {
namespace {

// Only empty text becomes an Error. std::stoi throws on text that is not a number, so the tests
// pass digits or nothing.
Result<int> parse_port(const std::string& s) {
    if (s.empty()) return Error("empty port");
    return std::stoi(s);
}

TEST(Error, ContextBuildsAChainWhoseOutermostMessageIsShown) {
    Result<int> r = parse_port("").context("reading settings").context("starting");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "starting");
    // Each context() puts a new error on top and keeps the former one as its cause, so the call
    // made last comes first here and two cause() steps lead to the root.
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

// ORL_TRY: each case records how far the enclosing function got, so a missed early return shows.
struct Trace {
    // Shows double evaluation: a macro that expanded its argument twice would leave 2 here after a
    // single ORL_TRY.
    int calls = 0;
    std::vector<std::string> reached;
};

Result<int> counted_port(Trace& t, const std::string& s) {
    ++t.calls;
    return parse_port(s);
}

Result<void> counted_check(Trace& t, bool ok) {
    ++t.calls;
    if (!ok) return Error("check failed");
    return {};
}

Result<int> doubled_port(Trace& t, const std::string& s) {
    int port = ORL_TRY(counted_port(t, s));
    t.reached.push_back("after port");
    return port * 2;
}

Result<void> checked_twice(Trace& t, bool first, bool second) {
    ORL_TRY(counted_check(t, first));
    t.reached.push_back("after first");
    ORL_TRY(counted_check(t, second));
    t.reached.push_back("after second");
    return {};
}

Result<std::unique_ptr<int>> boxed(int v) {
    return std::make_unique<int>(v);
}

// Move-only values come out moved; nested uses and template arguments with commas compile.
Result<int> unboxed_sum() {
    // The inner ORL_TRY yields a pointer to 20, which is read while the temporary still lives, so
    // the outer call boxes 21.
    std::unique_ptr<int> a = ORL_TRY(boxed(*ORL_TRY(boxed(20)) + 1));
    // The preprocessor splits macro arguments at the comma in std::pair<int, int>, so this
    // compiles only if ORL_TRY puts the pieces together again.
    auto pair = ORL_TRY(Result<std::pair<int, int>>(std::pair<int, int>{*a, 0}));
    return pair.first + pair.second;
}

TEST(OrlTry, YieldsTheValueOrReturnsTheErrorEvaluatingOnce) {
    Trace ok;
    Result<int> doubled = doubled_port(ok, "8080");
    ASSERT_TRUE(doubled.ok());
    EXPECT_EQ(*doubled, 16160);
    EXPECT_EQ(ok.calls, 1);
    EXPECT_EQ(ok.reached, std::vector<std::string>{"after port"});

    Trace failed;
    Result<int> error = doubled_port(failed, "");
    ASSERT_FALSE(error.ok());
    EXPECT_EQ(error.error().message(), "empty port");
    EXPECT_EQ(failed.calls, 1);
    EXPECT_TRUE(failed.reached.empty());

    Result<int> sum = unboxed_sum();
    ASSERT_TRUE(sum.ok());
    EXPECT_EQ(*sum, 21);
}

TEST(OrlTry, VoidResultsContinueOrStopAtTheFirstError) {
    struct Case {
        bool first, second;
        int calls;
        std::vector<std::string> reached;
        const char* error;  // nullptr: success
    };
    // With {false, true} the first check fails, so one call is counted and no mark is left; {true,
    // false} makes both calls but leaves only the first mark.
    const Case cases[] = {
        {true, true, 2, {"after first", "after second"}, nullptr},
        {true, false, 2, {"after first"}, "check failed"},
        {false, true, 1, {}, "check failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "," + std::to_string(c.second));
        Trace t;
        Result<void> r = checked_twice(t, c.first, c.second);
        EXPECT_EQ(t.calls, c.calls);
        EXPECT_EQ(t.reached, c.reached);
        if (c.error == nullptr) {
            EXPECT_TRUE(r.ok());
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().message(), c.error);
        }
    }
}

// The error keeps where it arose, not where ORL_TRY passed it on.
TEST(OrlTry, PassesTheErrorOnUnchanged) {
    Trace t;
    Result<int> direct = parse_port("");
    Result<int> passed = doubled_port(t, "");
    ASSERT_FALSE(passed.ok());
    // Both errors arise at the same return in parse_port, one called directly and one through two
    // more functions, so their lines can be compared.
    EXPECT_EQ(passed.error().where().line(), direct.error().where().line());
    EXPECT_EQ(passed.error().cause(), nullptr);
}

}  // namespace
}  // namespace orlavinth
