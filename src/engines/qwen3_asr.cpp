/*
 * Transcribes one audio file with Qwen3-ASR. run_qwen3_asr drives the steps: qwen3_offline_model
 * gathers files and settings, the recogniser is validated and created, the audio is decoded and
 * checked for length, and one offline decode gives the text, which is trimmed. A failing step ends
 * the run with its Error. The recogniser lives for that one call, so each run loads the model
 * again.
 */
#include "engines/qwen3_asr.hpp"

#include <fmt/core.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "app_env/paths.hpp"
#include "audio/ffmpeg.hpp"
#include "base/logging.hpp"
#include "base/utf8_text.hpp"
#include "engines/file_transcription.hpp"
#include "engines/model_files.hpp"
#include "engines/model_folders.hpp"
#include "engines/offline_creation.hpp"
#include "engines/recognition.hpp"
#include "engines/text_cleanup.hpp"

namespace orlavinth::engines {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* k_qwen3_target = "orlavinth::cmd::qwen3_cmd";

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The file's text when it can be read whole as UTF-8, else "".
std::string read_hotwords_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text;
    // read() also reports failure on a short last block, so gcount() decides whether bytes remain.
    // A file of 5000 bytes gives 4096, then 904, then 0, which ends the loop. A file that cannot
    // be opened gives 0 at once.
    char block[4096];
    while (in.read(block, sizeof block) || in.gcount() > 0) text.append(block, static_cast<std::size_t>(in.gcount()));
    // bad() marks a real read error. fail() would not do here, since reaching the end of the file
    // sets it too.
    if (in.bad() || !is_valid_utf8(text)) return {};
    return text;
}

}  // namespace

// Both spellings of the variant lead to the same folder list. Its order is the order of preference
// when several of the folders exist.
Result<fs::path> resolve_qwen3_model_dir(const fs::path& models_folder, std::string_view variant) {
    if (variant != "0.6b-int8" && variant != "0.6B-int8") {
        return Error(fmt::format("Unknown qwen3 variant: '{}'. Expected: 0.6b-int8", variant));
    }
    for (const std::string_view name : qwen3_folders) {
        fs::path folder = app_env::find_in_folder_or_subfolders(models_folder, name);
        if (path_exists(folder)) return folder;
    }
    return Error(fmt::format("Qwen3 model directory not found in {}. Expected one of: {}. Please download the model.",
                             models_folder.string(), fmt::join(qwen3_folders, ", ")));
}

// Tests presence only; nothing is opened, so a damaged file still counts as present.
bool qwen3_model_is_complete(const fs::path& model_dir) {
    return std::ranges::all_of(qwen3_layout, [&](const NamedFile& f) { return path_exists(model_dir / f.name); });
}

// The limit itself is allowed: 4800000 samples at 16000 Hz are exactly 300 s and pass, one more is
// refused. Zero samples last 0 s, pass the first test and get their own message from the second.
Result<void> check_qwen3_audio(std::size_t sample_count, std::uint32_t sample_rate) {
    const double duration = static_cast<double>(sample_count) / static_cast<double>(sample_rate);
    if (duration > k_qwen3_max_seconds) {
        return Error(
            fmt::format("Audio is {:.1f}s long — Qwen3-ASR is limited to {:.0f}s per call. Use "
                        "Whisper/Parakeet for long files, or split this audio into shorter chunks.",
                        duration, k_qwen3_max_seconds));
    }
    if (sample_count == 0) return Error("Audio is empty after decoding — cannot transcribe.");
    return {};
}

Result<OfflineModel> qwen3_offline_model(const fs::path& model_dir, const Qwen3Options& options) {
    OfflineModel model{.family = Family::qwen3_asr};
    ORL_TRY(add_required_files(model, model_dir, qwen3_layout,
                               "Required Qwen3-ASR model file not found: {0} (expected at {1})"));
    const Qwen3Generation defaults;
    // value_or replaces only absent options, so an explicit 0 is kept. The hotwords stay empty
    // here and are settled below.
    model.generation = {options.max_new_tokens.value_or(defaults.max_new_tokens),
                        options.temperature.value_or(defaults.temperature),
                        options.top_p.value_or(defaults.top_p),
                        options.seed.value_or(defaults.seed),
                        {}};
    // A given but empty text still takes this branch, which is how a caller switches off the
    // model's own file.
    if (options.hotwords) {
        model.generation.hotwords = *options.hotwords;
    } else if (const fs::path file = model_dir / "hotwords.txt"; path_exists(file)) {
        // An unreadable file or one that is not UTF-8 yields "", so the run goes on without
        // hotwords.
        model.generation.hotwords = read_hotwords_file(file);
    }
    return model;
}

Result<std::string> run_qwen3_asr(const fs::path& model_dir, const fs::path& audio_path, const Qwen3Options& options) {
    const Clock::time_point start = Clock::now();
    const OfflineModel model = ORL_TRY(qwen3_offline_model(model_dir, options));

    // Comes before the audio is read, so a model that cannot be loaded ends the run without
    // decoding the file. The time logged below includes the validation run when one was needed.
    Result<SherpaOfflineRecognizer> recognizer = create_validated_offline_recognizer(model);
    if (!recognizer) {
        return std::move(recognizer)
            .error()
            .context("Failed to create Qwen3-ASR recognizer. Check model files and logs.");
    }
    logging::info(k_qwen3_target, fmt::format("Qwen3-ASR model loaded in {:.2f}s", seconds_since(start)));

    Result<audio::DecodedAudio> audio = audio::load_audio_for_asr(audio_path);
    if (!audio) return audio_read_failure(std::move(audio).error());
    const double duration = static_cast<double>(audio->samples.size()) / static_cast<double>(audio->sample_rate);
    logging::info(k_qwen3_target, fmt::format("Audio segment: {:.2f}s, {} samples at {} Hz", duration,
                                              audio->samples.size(), audio->sample_rate));
    if (Result<void> fits = check_qwen3_audio(audio->samples.size(), audio->sample_rate); !fits) return fits.error();

    const Clock::time_point decode_start = Clock::now();
    // The raw variant is used because decode_offline_samples would also strip tags and rework
    // all-capitals text.
    Result<std::string> raw = decode_offline_raw(*recognizer, static_cast<int32_t>(audio->sample_rate), audio->samples);
    if (!raw) return raw;
    std::string text(trim_unicode_whitespace(*raw));
    logging::info(k_qwen3_target, fmt::format("Qwen3-ASR inference completed in {:.2f}s, output: '{}'",
                                              seconds_since(decode_start), text));
    return text;
}

}  // namespace orlavinth::engines
