/*
 * Gives the engine tests a throwaway folder tree and points the home, config, data and temp
 * variables into it, so that settings and files stay out of the user's own folders. The
 * environment object is registered during static initialisation, and its SetUp runs before the
 * first test. The helpers below then write settings, generated models and WAV files for the tests.
 */
#include "engine_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "audio/wav.hpp"
#include "base/json.hpp"
#include "engines/model_validation.hpp"
#include "sherpa/sherpa_fixtures.hpp"
#include "support/child_process.hpp"

namespace orlavinth::test {
namespace {

namespace fs = std::filesystem;

class EngineTestHome : public ::testing::Environment {
public:
    // Empty until SetUp has run, so it must not be read during static initialisation.
    static const fs::path& root() { return s_root; }

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orlavinth_engines_XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, hence the mutable string.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        s_root = pattern;
        for (const char* sub : {"home", "config", "data", "tmp"}) fs::create_directories(s_root / sub);
        // Set before anything reads them; nothing else runs yet.
        ::setenv("HOME", (s_root / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (s_root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (s_root / "data").c_str(), 1);
        ::setenv("TMPDIR", (s_root / "tmp").c_str(), 1);
        engines::set_validator_program(fs::path(test_env("ORLAVINTH_BIN_DIR")) / "orlavinth");
    }
    void TearDown() override {
        // With an error code, a failed removal doesn't throw and the test results stand.
        std::error_code ec;
        fs::remove_all(s_root, ec);
    }

private:
    static inline fs::path s_root;
};

// GoogleTest takes ownership of the object and deletes it.
[[maybe_unused]] const auto* const g_home = ::testing::AddGlobalTestEnvironment(new EngineTestHome);

}  // namespace

fs::path engine_test_root() {
    return EngineTestHome::root();
}

void use_models_folder(const fs::path& folder) {
    const fs::path store = engine_test_root() / "config" / "com.orlavinth.app" / "app_config.json";
    fs::create_directories(store.parent_path());
    // Replaces the whole settings file, so earlier settings are dropped.
    std::ofstream(store, std::ios::trunc) << Json{{"models_folder", folder.string()}}.dump();
}

bool write_models(const fs::path& dir, const std::vector<std::string>& which) {
    const std::string python = test_env("ORLAVINTH_PYTHON");
    const std::string fixtures = test_env("ORLAVINTH_FIXTURES_DIR");
    std::vector<std::string> argv{python, fixtures + "/onnx/make_sherpa_models.py", dir.string()};
    argv.insert(argv.end(), which.begin(), which.end());
    ChildOptions options;
    options.env = {"PYTHONDONTWRITEBYTECODE=1"};
    options.timeout = std::chrono::minutes(2);  // a safety net, not a speed check
    const ChildResult r = run_child(argv, options);
    // ASSERT needs a void function, so the failure is recorded here and the caller decides by the
    // result whether to go on.
    if (!r.succeeded()) ADD_FAILURE() << "make_sherpa_models.py: " << r.describe() << "\n" << r.err;
    return r.succeeded();
}

void write_wav(const fs::path& file, const std::vector<float>& samples) {
    Result<audio::WavWriter> writer = audio::WavWriter::create(file, audio::WavSpec{});
    ASSERT_TRUE(writer.ok()) << writer.error().message();
    std::vector<std::int16_t> pcm(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Clamping first keeps the cast in range: 2.0 becomes 32767, -1.0 becomes -32767 and 0.5
        // becomes 16384.
        pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(samples[i], -1.0F, 1.0F) * 32767.0F));
    }
    ASSERT_TRUE(writer->write(std::span<const std::int16_t>(pcm)).ok());
    ASSERT_TRUE(writer->finalize().ok());
}

}  // namespace orlavinth::test
