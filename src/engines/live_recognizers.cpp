/*
 * Turns a live engine name and variant into a ready offline recogniser. The name picks one
 * resolver, which finds the model folder and lists its files by role in an OfflineModel;
 * build_live_offline_recognizer then validates that model and creates the recogniser from it. The
 * library check comes first, so nothing is searched for when the library is refused. The finished
 * object owns the native recogniser together with the mutex that decode takes.
 */
#include "engines/live_recognizers.hpp"

#include <fmt/core.h>

#include <span>

#include "app_env/paths.hpp"
#include "engines/engine_guard.hpp"
#include "engines/model_files.hpp"
#include "engines/model_folders.hpp"
#include "engines/offline_creation.hpp"
#include "engines/recognition.hpp"

namespace orlavinth::engines {
namespace {

namespace fs = std::filesystem;
using Role = ModelRole;

// The returned path is no proof that the folder exists: callers test it with path_exists or leave
// a missing folder to the file checks that follow.
fs::path resolve(const fs::path& models_folder, std::string_view name) {
    return app_env::find_in_folder_or_subfolders(models_folder, name);
}

// The first name that resolves to something existing; else "{label} model folder not found in {models}".
Result<fs::path> first_existing(const fs::path& models_folder, std::span<const std::string_view> names,
                                std::string_view label) {
    // The order of the names is the order of preference: with several of the folders installed,
    // the earliest in the list wins.
    for (const std::string_view name : names) {
        fs::path folder = resolve(models_folder, name);
        if (path_exists(folder)) return folder;
    }
    return Error(fmt::format("{} model folder not found in {}", label, models_folder.string()));
}

// The common tail of the resolvers: an error from the file checks wins, and the partly filled
// model is dropped with it. The label is kept as a view, so it must outlive the result; the
// callers in this file pass string literals.
Result<LiveOfflineModel> finished(Result<void> files, OfflineModel model, std::string_view label) {
    if (!files) return std::move(files).error();
    return LiveOfflineModel{std::move(model), label};
}

Result<LiveOfflineModel> live_sense_voice(const fs::path& models, const std::string& variant) {
    // Only the exact text "funasr-nano-int8" selects the first folder; anything else, "" included,
    // takes the second. Both are then checked against the same file layout.
    const fs::path folder =
        resolve(models, variant == "funasr-nano-int8" ? sense_voice_funasr_nano_folder : sense_voice_small_folder);
    OfflineModel model{.family = Family::sense_voice};
    Result<void> files =
        add_required_files(model, folder, int8_model_and_tokens_layout, "SenseVoice file not found: {1}");
    return finished(std::move(files), std::move(model), "SenseVoice");
}

Result<LiveOfflineModel> live_parakeet(const fs::path& models, const std::string& variant) {
    const fs::path folder = resolve(models, variant == "tdt-v2" ? parakeet_v2_folder : parakeet_v3_folder);
    OfflineModel model{.family = Family::parakeet};
    Result<void> files = add_required_files(model, folder, parakeet_layout, "Parakeet file not found: {1}");
    return finished(std::move(files), std::move(model), "Parakeet");
}

Result<LiveOfflineModel> live_canary(const fs::path& models) {
    // Both languages are fixed to English here, since no variant or language setting reaches this
    // function.
    OfflineModel model{.family = Family::canary, .source_language = "en", .target_language = "en"};
    Result<void> files =
        add_required_files(model, resolve(models, canary_folder), canary_layout, "Canary file not found: {1}");
    return finished(std::move(files), std::move(model), "Canary");
}

Result<LiveOfflineModel> live_moonshine(const fs::path& models, const std::string& variant) {
    // Any other variant, none included, takes the tiny English model of 2026.
    const MoonshineModel chosen =
        moonshine_variant(variant).value_or(MoonshineModel{moonshine_tiny_2026_folder, moonshine_two_files_layout});
    // The folder and the file list come from the same chosen entry, so one variant's files are not
    // looked for in another's folder.
    const fs::path folder = resolve(models, chosen.folder);
    OfflineModel model{.family = Family::moonshine};
    Result<void> files =
        add_required_file(model, Role::tokens, folder / "tokens.txt", "Moonshine tokens.txt not found at {1}");
    // Runs only once tokens.txt has passed, so its more specific error is not overwritten by a
    // later one.
    if (files) files = add_required_files(model, folder, chosen.files, "Moonshine file not found: {1}");
    return finished(std::move(files), std::move(model), "Moonshine");
}

Result<LiveOfflineModel> live_fire_red(const fs::path& models, const std::string& variant) {
    // This one flag settles the folder, the family and the file list, which have to agree with
    // each other.
    const bool ctc = variant == "ctc";
    const fs::path folder = resolve(models, ctc ? fire_red_ctc_folder : fire_red_enc_dec_folder);
    OfflineModel model{.family = ctc ? Family::fire_red_asr_ctc : Family::fire_red_asr};
    Result<void> files =
        add_required_file(model, Role::tokens, folder / "tokens.txt", "FireRedASR tokens.txt not found at {1}");
    constexpr std::string_view missing = "FireRedASR file not found: {1}";
    // The CTC layout is a single entry rather than a list, hence the singular call. Both branches
    // require that the tokens check passed, which keeps its error as the one reported.
    if (files && ctc) {
        files = add_required_file(model, fire_red_ctc_layout.role, folder / fire_red_ctc_layout.name, missing);
    } else if (files) {
        files = add_required_files(model, folder, fire_red_enc_dec_layout, missing);
    }
    return finished(std::move(files), std::move(model), "FireRedASR");
}

Result<LiveOfflineModel> live_omnilingual(const fs::path& models, const std::string& variant) {
    // The variant picks the list, and the order within the list picks the folder, so the model
    // loaded also depends on what is installed. With none of them present the function ends here,
    // before any file is checked.
    fs::path folder = ORL_TRY(first_existing(
        models, variant == "300m" ? omnilingual_300m_first_folders : omnilingual_1b_first_folders, "Omnilingual"));
    OfflineModel model{.family = Family::omnilingual};
    Result<void> files =
        add_required_files(model, folder, int8_model_and_tokens_layout, "Omnilingual file not found: {1}");
    return finished(std::move(files), std::move(model), "Omnilingual");
}

// WeNet and Dolphin: "model.int8.onnx", else "model.onnx"; then "tokens.txt".
Result<LiveOfflineModel> ctc_model(Family family, const fs::path& folder, std::string_view label) {
    OfflineModel model{.family = family};
    // The pattern is formatted twice. This call fills in the label and turns the doubled braces
    // into single ones, so "WeNet" gives "WeNet file not found: {1}", whose placeholder is left
    // for the file check.
    Result<void> files = add_ctc_model_files(model, folder, fmt::format("{} file not found: {{1}}", label));
    return finished(std::move(files), std::move(model), label);
}

Result<LiveOfflineModel> live_qwen3(const fs::path& models) {
    fs::path folder = ORL_TRY(first_existing(models, qwen3_folders, "Qwen3-ASR"));
    OfflineModel model{.family = Family::qwen3_asr};
    Result<void> files = add_required_files(model, folder, qwen3_layout, "Qwen3-ASR file not found: {1}");
    return finished(std::move(files), std::move(model), "Qwen3-ASR");
}

Result<LiveOfflineModel> live_x_asr(const fs::path& models) {
    const fs::path folder = resolve(models, x_asr_folder);
    // Checked separately so that the message names the folder; the other engines with a single
    // folder leave its absence to their file checks.
    if (!path_exists(folder)) return Error(fmt::format("X-ASR model folder not found: {}", folder.string()));
    OfflineModel model{.family = Family::x_asr};
    // These files are searched for by prefix instead of by a fixed name. The first pair is spelled
    // out because the list's element type is deduced from it.
    for (const auto& [role, prefix] :
         {std::pair{Role::encoder, "encoder"}, {Role::decoder, "decoder"}, {Role::joiner, "joiner"}}) {
        fs::path found = ORL_TRY(find_onnx_model_file(folder, prefix));
        model.files.push_back({role, std::move(found)});
    }
    Result<void> tokens =
        add_required_file(model, Role::tokens, folder / "tokens.txt", "X-ASR tokens.txt not found at {1}");
    return finished(std::move(tokens), std::move(model), "X-ASR");
}

}  // namespace

Result<std::string> LiveOfflineRecognizer::decode(int32_t sample_rate, std::span<const float> samples) const {
    // Held for the whole decode, so a second caller waits until the first has its text. The mutex
    // is mutable because decode is const.
    const std::lock_guard lock(m_mutex);
    return decode_offline_samples(m_recognizer, sample_rate, samples);
}

Result<LiveOfflineModel> resolve_live_offline_model(const fs::path& models_folder, std::string_view engine,
                                                    const std::optional<std::string>& variant) {
    // An absent variant matches no named variant, so it takes each engine's default.
    const std::string v = variant.value_or("");
    // The variant is not passed on for canary, dolphin, wenet, qwen3 and xasr, so it has no effect
    // there.
    if (engine == "sensevoice") return live_sense_voice(models_folder, v);
    if (engine == "parakeet") return live_parakeet(models_folder, v);
    if (engine == "canary") return live_canary(models_folder);
    if (engine == "moonshine") return live_moonshine(models_folder, v);
    if (engine == "firered") return live_fire_red(models_folder, v);
    if (engine == "omnilingual") return live_omnilingual(models_folder, v);
    if (engine == "dolphin") {
        fs::path folder = ORL_TRY(first_existing(models_folder, dolphin_folders, "Dolphin"));
        return ctc_model(Family::dolphin, folder, "Dolphin");
    }
    if (engine == "wenet") return ctc_model(Family::wenet_ctc, resolve(models_folder, wenet_folder), "WeNet");
    if (engine == "qwen3") return live_qwen3(models_folder);
    if (engine == "xasr") return live_x_asr(models_folder);
    return Error(fmt::format("Unsupported live engine: '{}'", engine));
}

Result<std::shared_ptr<LiveOfflineRecognizer>> build_live_offline_recognizer(
    const fs::path& models_folder, std::string_view engine, const std::optional<std::string>& variant) {
    if (Result<void> library = require_engine_library(); !library) return library.error();
    LiveOfflineModel live = ORL_TRY(resolve_live_offline_model(models_folder, engine, variant));
    const OfflineConfig config = offline_model_config(live.model);
    // Has to come before the creation below, which loads the model in this process. A refusal
    // keeps its own cause and gains the engine's label as context.
    if (Result<void> valid = validate_offline_model(live.model); !valid) {
        return std::move(valid).error().context(
            fmt::format("Failed to create {} recognizer (check model files and logs)", live.label));
    }
    SherpaOfflineRecognizer created = ORL_TRY(create_offline_recognizer(config, live.label));
    // The class can be neither copied nor moved, so it is built in place around the moved handle.
    return std::make_shared<LiveOfflineRecognizer>(std::move(created));
}

}  // namespace orlavinth::engines
