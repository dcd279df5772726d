/*
 * Prepares what the sherpa-onnx tests run on: model files generated by a Python script in a child
 * process, and audio built in memory. The script runs with the same private environment that the
 * probe tests start from. Signals are made piece by piece and joined with append, all at
 * k_sample_rate.
 */
#include "sherpa_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace orlavinth::test {

bool write_sherpa_models(const TempDir& dir, std::initializer_list<const char*> which) {
    const std::string python = test_env("ORLAVINTH_PYTHON");
    const std::string fixtures = test_env("ORLAVINTH_FIXTURES_DIR");
    // Without either setting no failure is added here; the caller's ASSERT_TRUE stops the test.
    if (python.empty() || fixtures.empty()) return false;
    std::vector<std::string> argv{python, fixtures + "/onnx/make_sherpa_models.py", dir.path().string()};
    argv.insert(argv.end(), which.begin(), which.end());
    const ChildResult r = run_child(argv, private_child_options(dir));
    if (!r.succeeded()) {
        ADD_FAILURE() << "make_sherpa_models.py: " << r.describe() << "\n" << r.err;
        return false;
    }
    return true;
}

ChildOptions private_child_options(const TempDir& dir) {
    ChildOptions options;
    options.env = {"HOME=" + dir.path().string(), "TMPDIR=" + dir.path().string(), "PYTHONDONTWRITEBYTECODE=1"};
    // A safety net so a hung child fails the test instead of stalling the suite; not a speed check.
    options.timeout = std::chrono::minutes(2);
    return options;
}

std::string abi_probe_path() {
    // Resolved from the running executable, so the working directory doesn't matter; needs Linux's
    // /proc.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "sherpa_abi_probe").string();
}

std::vector<float> tone(double hz, double amplitude, double seconds) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * k_sample_rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Phase restarts at zero on each call.
        const double t = static_cast<double>(i) / k_sample_rate;
        samples[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * t));
    }
    return samples;
}

std::vector<float> silence(double seconds) {
    // Value-initialized, so every sample is 0.0F.
    return std::vector<float>(static_cast<std::size_t>(seconds * k_sample_rate));
}

void append(std::vector<float>& to, const std::vector<float>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

}  // namespace orlavinth::test
