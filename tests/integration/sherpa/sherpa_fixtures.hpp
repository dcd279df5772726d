// Shared by the sherpa-onnx tests: the generated tiny models, the probe, and test signals.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {

inline constexpr int32_t k_sample_rate = 16000;

// Writes the named models of tests/fixtures/onnx/make_sherpa_models.py under `dir`/<name>/.
// Returns false (and adds a test failure saying why) if the generator fails.
bool write_sherpa_models(const TempDir& dir, std::initializer_list<const char*> which);

// Child processes see only the test's temporary folder as HOME and TMPDIR.
ChildOptions private_child_options(const TempDir& dir);

// sherpa_abi_probe, built beside this test executable.
std::string abi_probe_path();

std::vector<float> tone(double hz, double amplitude, double seconds);
std::vector<float> silence(double seconds);
void append(std::vector<float>& to, const std::vector<float>& more);

}  // namespace orlavinth::test
