// A model file that lacks metadata sherpa-onnx expects, or a language model whose counts llama.cpp asserts on, makes
// the library end the whole process. So the first time a model is used after it was installed or changed, its
// library object is created and destroyed in a short-lived child process (this executable in its validation mode)
// before the application loads it itself.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace orlavinth::engines {

enum class SherpaObject { offline_recognizer, online_recognizer, speaker_diarization, embedding_extractor };

// What the child creates: the kind and the description its record is built from (by the same builder the
// application uses), and the files whose size and modification time make up the model's stamp.
struct ValidationTarget {
    SherpaObject object;
    nlohmann::json description;
    std::vector<std::filesystem::path> files;
};

// Returns at once when these files passed as they are now; otherwise runs the child and remembers a pass.
// Fails when the child did not create the object, however it ended; the caller replies its own
// creation-failure text. Blocks until the child ends: a blocking worker only.
Result<void> validate_in_child(const ValidationTarget& target);

// The same for a GGUF language model: llama.cpp loads the file on the CPU in the child and runs one token
// through it. Fails with the text that follows the caller's load prefix: llama.cpp's own "null result from llama
// cpp" when it refused the file, or how the child ended. Blocks until the child ends: a blocking worker only.
Result<void> validate_language_model(const std::filesystem::path& file);

// The program run as the child; by default this very executable. Tests point it at the application.
void set_validator_program(std::filesystem::path program);

// The child's side, dispatched at the very top of main(): `<program> --validate-sherpa-model KIND` with the
// description on stdin. Prints "created" or "null" and exits 0, unless the library ends the process first; refuses
// (exit 2) a library of another version, whose records we would fill at the wrong offsets. For a language model,
// `<program> --validate-language-model FILE` prints "loaded" or "null".
inline constexpr std::string_view k_validation_flag = "--validate-sherpa-model";
inline constexpr std::string_view k_language_model_validation_flag = "--validate-language-model";
bool is_validation_run(int argc, char** argv);
int run_validation(int argc, char** argv);

}  // namespace orlavinth::engines
