#include "engines/model_validation.hpp"

#include <fmt/core.h>

#include <mutex>
#include <string>

#include "base/logging.hpp"
#include "base/process.hpp"
#include "engines/log_targets.hpp"
#include "engines/validation_stamps.hpp"

namespace orlavinth::engines {
namespace {

constexpr std::size_t k_logged_stderr_bytes = 4000;

struct Validator {
    std::mutex program_mutex;
    std::filesystem::path program = "/proc/self/exe";  // guarded by program_mutex
    // One child at a time: two commands on the same new model then spawn one child, not two.
    std::mutex run_mutex;
};

Validator& validator() {
    static Validator v;
    return v;
}

std::string object_name(SherpaObject object) {
    switch (object) {
        case SherpaObject::offline_recognizer:
            return "offline";
        case SherpaObject::online_recognizer:
            return "online";
        case SherpaObject::speaker_diarization:
            return "diarization";
        case SherpaObject::embedding_extractor:
            return "extractor";
    }
    return "unknown";
}

std::string stamp_key(const ValidationTarget& target) {
    std::string key = object_name(target.object);
    for (const std::filesystem::path& file : target.files) key += '|' + file.string();
    return key;
}

std::string tail(const std::string& text) {
    return text.size() <= k_logged_stderr_bytes ? text : text.substr(text.size() - k_logged_stderr_bytes);
}

// The description goes in on stdin: a long hotwords text would not fit in one argument.
Result<process::Captured> run_with_input(const std::vector<std::string>& argv, std::string_view input) {
    process::Captured captured{process::ExitStatus::exited(0), {}, {}};
    process::SpawnOptions options;
    options.stdin_mode = process::StdinMode::pipe;
    options.stdout_sink = process::OutputSink::chunks([&captured](std::string_view b) { captured.out.append(b); });
    options.stderr_sink = process::OutputSink::chunks([&captured](std::string_view b) { captured.err.append(b); });
    process::Child child = ORL_TRY(process::Child::spawn(argv, std::move(options)));
    // A child that ended before reading everything shows in its status; the write error adds nothing.
    (void)child.write_stdin(input);
    child.close_stdin();
    process::ExitStatus status = ORL_TRY(child.wait());
    captured.status = status;
    return captured;
}

Result<void> run_child(const ValidationTarget& target) {
    std::filesystem::path program;
    {
        const std::lock_guard lock(validator().program_mutex);
        program = validator().program;
    }
    const std::string description = target.description.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    Result<process::Captured> run =
        run_with_input({program.string(), std::string(k_validation_flag), object_name(target.object)}, description);
    if (!run) {
        logging::warn(k_engines_target, "the model validation run did not start", {{"error", run.error().chain()}});
        return std::move(run).error().context("the model validation run did not start");
    }
    // The verdict is the last line: nothing else of ours writes to stdout, but the library might.
    if (run->status.success() && run->out.ends_with("created\n")) return {};
    logging::warn(k_engines_target, "a model failed its validation run",
                  {{"object", object_name(target.object)},
                   {"status", run->status.describe()},
                   {"stdout", run->out},
                   {"stderr", tail(run->err)}});
    if (run->status.success()) return Error("sherpa-onnx could not create the object from these model files");
    return Error(fmt::format("sherpa-onnx ended the validation run ({})", run->status.describe()));
}

}  // namespace

Result<void> validate_in_child(const ValidationTarget& target) {
    const std::string key = stamp_key(target);
    const std::optional<std::string> before = files_stamp(target.files);
    if (before && stamp_is_validated(key, *before)) return {};

    const std::lock_guard lock(validator().run_mutex);
    const std::optional<std::string> stamp = files_stamp(target.files);
    if (!stamp) return Error("the model files cannot be read");
    if (stamp_is_validated(key, *stamp)) return {};
    logging::info(k_engines_target, "validating model files in a child process", {{"key", key}});
    if (Result<void> ran = run_child(target); !ran) return ran;
    remember_validated(key, *stamp);
    return {};
}

void set_validator_program(std::filesystem::path program) {
    const std::lock_guard lock(validator().program_mutex);
    validator().program = std::move(program);
}

bool is_validation_run(int argc, char** argv) {
    return argc > 1 && std::string_view(argv[1]) == k_validation_flag;
}

}  // namespace orlavinth::engines
