/*
 * Runs short shell scripts through run_child and compares each result with a table row: how the
 * child ended, and all it wrote to both streams. Two variables set in the parent before the loop
 * let one row show that NAME=value adds a variable and a bare NAME removes an inherited one.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "support/child_process.hpp"

namespace orlavinth::test {
namespace {

using namespace std::chrono_literals;

TEST(RunChild, ReportsHowTheChildEndedWithAllItWrote) {
    struct Case {
        const char* script;
        ChildOptions options;
        std::string describe;
        std::string out;
        std::string err;
    };
    ::setenv("ORLAVINTH_RUN_CHILD_KEPT", "kept", 1);
    ::setenv("ORLAVINTH_RUN_CHILD_GONE", "gone", 1);
    // The second row writes 300000 bytes before it reads stdin, and the empty brackets show that
    // the read yields nothing instead of waiting.
    const Case cases[] = {
        {"printf out; printf err >&2; exit 3", {}, "exit 3", "out", "err"},
        {"head -c 300000 /dev/zero | tr '\\0' x; read line; echo \"[$line]\" >&2",
         {},
         "exit 0",
         std::string(300000, 'x'),
         "[]\n"},
        {"kill -SEGV $$", {}, "signal 11 (Segmentation fault)", "", ""},
        {"echo \"$ORLAVINTH_RUN_CHILD_KEPT ${ORLAVINTH_RUN_CHILD_GONE-unset} $ORLAVINTH_RUN_CHILD_NEW\"",
         {.env = {"ORLAVINTH_RUN_CHILD_NEW=new", "ORLAVINTH_RUN_CHILD_GONE"}},
         "exit 0",
         "kept unset new\n",
         ""},
        {"echo started; exec sleep 600",
         {.env = {}, .timeout = 200ms},
         "signal 9 (Killed) after timing out",
         "started\n",
         ""},
    };
    for (const Case& c : cases) {
        const ChildResult r = run_child({"/bin/sh", "-c", c.script}, c.options);
        EXPECT_EQ(r.describe(), c.describe) << c.script;
        EXPECT_EQ(r.out, c.out) << c.script;
        EXPECT_EQ(r.err, c.err) << c.script;
        // Success means exit 0 alone; exit 3, a signal and a timeout must report false.
        EXPECT_EQ(r.succeeded(), c.describe == "exit 0") << c.script;
    }
    ::unsetenv("ORLAVINTH_RUN_CHILD_KEPT");
    ::unsetenv("ORLAVINTH_RUN_CHILD_GONE");
    EXPECT_THROW(run_child({"/nonexistent/program"}), std::runtime_error);
}

}  // namespace
}  // namespace orlavinth::test
