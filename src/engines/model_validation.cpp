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

// One kind of validation run: what the child is told, the files whose stamp a pass is remembered with, and the
// texts of its two failures.
struct ChildRun {
    std::string key;
    std::vector<std::filesystem::path> files;
    std::vector<std::string> args;  // after the program
    std::string input;              // on stdin
    std::string_view verdict;       // the child's last line when the model passed
    std::string_view refused;       // the child answered otherwise
    std::string_view ended;         // the child ended some other way; {} is how
};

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

Result<void> run_child(const ChildRun& run) {
    std::vector<std::string> argv;
    {
        const std::lock_guard lock(validator().program_mutex);
        argv.push_back(validator().program.string());
    }
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    Result<process::Captured> ran = run_with_input(argv, run.input);
    if (!ran) {
        logging::warn(k_engines_target, "the model validation run did not start", {{"error", ran.error().chain()}});
        return std::move(ran).error().context("the model validation run did not start");
    }
    // The verdict is the last line: nothing else of ours writes to stdout, but the library might.
    if (ran->status.success() && ran->out.ends_with(std::string(run.verdict) + '\n')) return {};
    logging::warn(
        k_engines_target, "a model failed its validation run",
        {{"key", run.key}, {"status", ran->status.describe()}, {"stdout", ran->out}, {"stderr", tail(ran->err)}});
    if (ran->status.success()) return Error(std::string(run.refused));
    return Error(fmt::format(fmt::runtime(run.ended), ran->status.describe()));
}

// Returns at once when the files passed as they are now; otherwise runs the child and remembers a pass.
Result<void> validate_once(const ChildRun& run) {
    const std::optional<std::string> before = files_stamp(run.files);
    if (before && stamp_is_validated(run.key, *before)) return {};

    const std::lock_guard lock(validator().run_mutex);
    const std::optional<std::string> stamp = files_stamp(run.files);
    if (!stamp) return Error("the model files cannot be read");
    if (stamp_is_validated(run.key, *stamp)) return {};
    logging::info(k_engines_target, "validating model files in a child process", {{"key", run.key}});
    if (Result<void> ran = run_child(run); !ran) return ran;
    remember_validated(run.key, *stamp);
    return {};
}

}  // namespace

Result<void> validate_in_child(const ValidationTarget& target) {
    return validate_once(ChildRun{
        .key = stamp_key(target),
        .files = target.files,
        .args = {std::string(k_validation_flag), object_name(target.object)},
        .input = target.description.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
        .verdict = "created",
        .refused = "sherpa-onnx could not create the object from these model files",
        .ended = "sherpa-onnx ended the validation run ({})",
    });
}

Result<void> validate_language_model(const std::filesystem::path& file) {
    return validate_once(ChildRun{
        .key = "language-model|" + file.string(),
        .files = {file},
        .args = {std::string(k_language_model_validation_flag), file.string()},
        .input = {},
        .verdict = "loaded",
        .refused = "null result from llama cpp",
        .ended = "llama.cpp ended its trial load of the file ({})",
    });
}

void set_validator_program(std::filesystem::path program) {
    const std::lock_guard lock(validator().program_mutex);
    validator().program = std::move(program);
}

bool is_validation_run(int argc, char** argv) {
    return argc > 1 && (std::string_view(argv[1]) == k_validation_flag ||
                        std::string_view(argv[1]) == k_language_model_validation_flag);
}

}  // namespace orlavinth::engines
