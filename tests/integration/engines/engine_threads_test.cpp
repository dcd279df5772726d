// The application's engine threads wait passively unless the user chose otherwise: the OpenMP runtime prints the
// settings it loaded with, and its spin count tells the policy ('0' when passive).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/process.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

namespace fs = std::filesystem;

struct Loaded {
    int displays = 0;       // how many times the runtime loaded
    std::string spincount;  // its spin count the last time
};

Loaded loaded_runtime(const std::string& printed) {
    Loaded loaded;
    const std::string begin = "OPENMP DISPLAY ENVIRONMENT BEGIN";
    for (auto at = printed.find(begin); at != std::string::npos; at = printed.find(begin, at + 1)) ++loaded.displays;
    const std::string key = "GOMP_SPINCOUNT = '";
    if (const auto at = printed.rfind(key); at != std::string::npos) {
        const auto from = at + key.size();
        loaded.spincount = printed.substr(from, printed.find('\'', from) - from);
    }
    return loaded;
}

struct PolicyCase {
    std::optional<std::string> chosen;
    int displays;
    bool spins;
};

TEST(EngineThreads, WaitPassivelyUnlessTheUserChoseAPolicy) {
    const PolicyCase cases[] = {
        {std::nullopt, 2, false},  // started again once with passive waiting
        {"passive", 1, false},
        {"active", 1, true},
    };
    const fs::path app = fs::path(test_env("ORLAVINTH_BIN_DIR")) / "orlavinth";
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(c.chosen.value_or("unset"));
        process::SpawnOptions options;
        options.env = {{"OMP_DISPLAY_ENV", "verbose"}, {"OMP_WAIT_POLICY", c.chosen}};
        // A validation run loads the engines' libraries and ends at once, nothing of the window starts.
        auto run = process::run_and_capture({app.string(), "--validate-language-model", "/nonexistent.gguf"},
                                            std::move(options));
        ASSERT_TRUE(run) << run.error().message();
        const Loaded loaded = loaded_runtime(run->out + run->err);
        EXPECT_EQ(loaded.displays, c.displays) << run->err;
        ASSERT_FALSE(loaded.spincount.empty()) << run->err;
        EXPECT_EQ(loaded.spincount != "0", c.spins) << loaded.spincount;
    }
}

}  // namespace
}  // namespace orlavinth::test
