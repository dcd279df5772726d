/*
 * Turns a family and a request into an OfflineModel whose files were found on disk.
 * resolve_file_model hands the request to one function per family, which settles the variant
 * first, then the folder, then the files, so an unknown variant is reported before any missing
 * file. The first failure ends the resolution with that family's message. The functions share no
 * state, and the model is built locally and returned only when complete.
 */
#include "engines/file_models.hpp"

#include <fmt/core.h>
#include <fmt/format.h>

#include <span>

#include "app_env/paths.hpp"
#include "engines/model_files.hpp"
#include "engines/model_folders.hpp"

namespace orlavinth::engines {
namespace {

namespace fs = std::filesystem;
using Role = ModelRole;

// The file messages take the file's name as {0} and its path as {1}; this one shows the path
// alone.
constexpr std::string_view k_required_file = "Required model file not found: {1}";

// The folder itself, resolved one level down when needed; fails with `missing` ({0}: the resolved path,
// {1}: the folder name).
Result<fs::path> existing_folder(const fs::path& models_folder, std::string_view name, std::string_view missing) {
    // The search can hand back a path that does not exist, so existence is checked here, and that
    // path is what the message shows.
    fs::path folder = app_env::find_in_folder_or_subfolders(models_folder, name);
    // The text arrives as a parameter, so fmt::runtime is needed and its placeholders are checked
    // only when the failure happens. A text that uses {0} alone is fine, since fmt ignores unused
    // arguments.
    if (!path_exists(folder)) return Error(fmt::format(fmt::runtime(missing), folder.string(), name));
    return folder;
}

// The first of several names that resolves to something existing.
Result<fs::path> first_existing_folder(const fs::path& models_folder, std::span<const std::string_view> names,
                                       std::string_view family) {
    // The order of the names is the order of preference. The choice rests on the folder alone: if
    // the chosen one later lacks a file, resolution fails and the next name is not tried.
    for (const std::string_view name : names) {
        fs::path folder = app_env::find_in_folder_or_subfolders(models_folder, name);
        if (path_exists(folder)) return folder;
    }
    return Error(fmt::format("{} model folder not found in {}. Expected one of: {}", family, models_folder.string(),
                             fmt::join(names, ", ")));
}

Result<OfflineModel> sense_voice(const fs::path& models_folder, const FileModelRequest& request) {
    // Only an absent variant means "small"; an empty string is a value and ends in the
    // unknown-variant error.
    const std::string variant = request.model_variant.value_or("small");
    std::string_view name;
    if (variant == "small") {
        name = sense_voice_small_folder;
    } else if (variant == "funasr-nano-int8") {
        name = sense_voice_funasr_nano_folder;
    } else {
        return Error(fmt::format("Unknown SenseVoice variant: '{}'. Expected: small, funasr-nano-int8", variant));
    }
    fs::path folder = ORL_TRY(existing_folder(
        models_folder, name, "SenseVoice model directory not found: {0}. Please download the model first."));
    OfflineModel model{.family = Family::sense_voice};
    // Both variants share one file layout, so the variant decides nothing but the folder.
    ORL_TRY(add_required_files(model, folder, int8_model_and_tokens_layout, k_required_file));
    return model;
}

Result<OfflineModel> parakeet(const fs::path& models_folder, const FileModelRequest& request) {
    // There is no default here: an absent variant becomes "", matches neither name and fails with
    // nothing after the colon.
    const std::string variant = request.model_variant.value_or("");
    std::string_view name;
    if (variant == "tdt-v2") {
        name = parakeet_v2_folder;
    } else if (variant == "tdt-v3") {
        name = parakeet_v3_folder;
    } else {
        return Error(fmt::format("Unknown parakeet variant: {}", variant));
    }
    fs::path folder = ORL_TRY(existing_folder(
        models_folder, name, "Parakeet model directory not found: {0}. Please download the model first."));
    OfflineModel model{.family = Family::parakeet};
    ORL_TRY(add_required_files(model, folder, parakeet_layout, k_required_file));
    return model;
}

Result<OfflineModel> canary(const fs::path& models_folder, const FileModelRequest& request) {
    // Canary has a single folder, so model_variant is not read; the request contributes only the
    // two languages.
    fs::path folder = ORL_TRY(existing_folder(
        models_folder, canary_folder, "Canary model directory not found: {0}. Please download the model first."));
    OfflineModel model{.family = Family::canary};
    ORL_TRY(add_required_files(model, folder, canary_layout, "Canary file not found: {1}"));
    // After this the model holds two concrete languages: neither "auto" nor an empty string gets
    // through.
    CanaryLanguages languages = canary_languages(request.src_lang, request.tgt_lang);
    model.source_language = std::move(languages.source);
    model.target_language = std::move(languages.target);
    return model;
}

Result<OfflineModel> x_asr(const fs::path& models_folder) {
    fs::path folder = ORL_TRY(existing_folder(
        models_folder, x_asr_folder, "X-ASR model directory not found: {0}. Please download the model first."));
    OfflineModel model{.family = Family::x_asr};
    // These three files are looked up by prefix instead of by a fixed name. They are added in the
    // order encoder, decoder, joiner, with the tokens last.
    for (const auto& [role, prefix] :
         {std::pair{Role::encoder, "encoder"}, {Role::decoder, "decoder"}, {Role::joiner, "joiner"}}) {
        // A failed search passes on its own error, so no X-ASR text is given for these three; only
        // the tokens file has one.
        fs::path found = ORL_TRY(find_onnx_model_file(folder, prefix));
        model.files.push_back({role, std::move(found)});
    }
    ORL_TRY(add_required_file(model, Role::tokens, folder / "tokens.txt", "X-ASR file 'tokens.txt' not found at {1}"));
    return model;
}

Result<OfflineModel> moonshine(const fs::path& models_folder, const FileModelRequest& request) {
    const std::string variant = request.model_variant.value_or("");
    // One lookup yields both the folder and the file list, so the two cannot come from different
    // variants.
    const std::optional<MoonshineModel> chosen = moonshine_variant(variant);
    if (!chosen) {
        return Error(
            fmt::format("Unknown moonshine variant: '{}'. Expected: tiny-en, base-en, tiny-en-2026-02-27, "
                        "base-en-2026-02-27, base-zh-2026-02-27",
                        variant));
    }
    // In a folder message {1} is the folder's name, the thing to download, whereas in the file
    // messages below it is a path.
    fs::path folder = ORL_TRY(existing_folder(models_folder, chosen->folder,
                                              "Moonshine model directory not found: {0}. Please download '{1}'."));
    OfflineModel model{.family = Family::moonshine};
    // The tokens are checked before the variant's own files, so a folder missing both reports
    // tokens.txt.
    ORL_TRY(add_required_file(model, Role::tokens, folder / "tokens.txt", "Moonshine tokens.txt not found at {1}"));
    ORL_TRY(add_required_files(model, folder, chosen->files, "Moonshine file '{0}' not found at {1}"));
    return model;
}

Result<OfflineModel> wenet(const fs::path& models_folder) {
    fs::path folder =
        ORL_TRY(existing_folder(models_folder, wenet_folder,
                                "WeNet Cantonese model directory not found: {0}. Please download the model first."));
    OfflineModel model{.family = Family::wenet_ctc};
    // The error is moved out of the Result<void> so that it can travel in this function's
    // Result<OfflineModel>.
    if (Result<void> files = add_ctc_model_files(model, folder, "WeNet file not found: {1}"); !files) {
        return std::move(files).error();
    }
    return model;
}

Result<OfflineModel> dolphin(const fs::path& models_folder) {
    // Several folder names are accepted, so a failure lists them all instead of naming one path.
    fs::path folder = ORL_TRY(first_existing_folder(models_folder, dolphin_folders, "Dolphin"));
    OfflineModel model{.family = Family::dolphin};
    if (Result<void> files = add_ctc_model_files(model, folder, "Dolphin file not found: {1}"); !files) {
        return std::move(files).error();
    }
    return model;
}

Result<OfflineModel> fire_red_asr(const fs::path& models_folder, const FileModelRequest& request) {
    const std::string variant = request.model_variant.value_or("enc-dec");
    if (variant != "enc-dec" && variant != "ctc") {
        return Error(fmt::format("Unknown FireRedASR variant: '{}'. Expected: enc-dec, ctc", variant));
    }
    // This one flag picks the folder, the family and the files, which have to agree: the
    // recogniser is later set up by the family and given these files.
    const bool ctc = variant == "ctc";
    fs::path folder =
        ORL_TRY(existing_folder(models_folder, ctc ? fire_red_ctc_folder : fire_red_enc_dec_folder,
                                "FireRedASR v2 model directory not found: {0}. Please download the model."));
    OfflineModel model{.family = ctc ? Family::fire_red_asr_ctc : Family::fire_red_asr};
    // Both variants need the tokens. The result is carried through the branches below, each of
    // which runs only while it holds success, so a missing tokens.txt skips them and is the error
    // returned.
    Result<void> files =
        add_required_file(model, Role::tokens, folder / "tokens.txt", "FireRedASR file 'tokens.txt' not found at {1}");
    if (files && ctc) {
        // The CTC layout is a single role and name, not a list, hence the single-file call.
        files = add_required_file(model, fire_red_ctc_layout.role, folder / fire_red_ctc_layout.name,
                                  "FireRedASR CTC file 'model.int8.onnx' not found at {1}");
    } else if (files) {
        files = add_required_files(model, folder, fire_red_enc_dec_layout, "FireRedASR file '{0}' not found at {1}");
    }
    if (!files) return std::move(files).error();
    return model;
}

Result<OfflineModel> omnilingual(const fs::path& models_folder, const FileModelRequest& request) {
    // The variant only chooses which list of folder names is tried. Any value but "300m" takes the
    // 1b list, so this family has no unknown-variant error.
    const bool small_first = request.model_variant.value_or("1b") == "300m";
    fs::path folder = ORL_TRY(first_existing_folder(
        models_folder, small_first ? omnilingual_300m_first_folders : omnilingual_1b_first_folders, "Omnilingual"));
    OfflineModel model{.family = Family::omnilingual};
    ORL_TRY(add_required_files(model, folder, int8_model_and_tokens_layout, "Omnilingual file not found: {1}"));
    return model;
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// newly added family. The views refer to string literals and stay valid for the whole run.
FileFamilyTexts file_family_texts(Family family) {
    switch (family) {
        case Family::sense_voice:
            return {"Failed to create SenseVoice recognizer", "Transcription task failed"};
        case Family::parakeet:
            return {"Failed to create Parakeet recognizer", "Transcription task failed"};
        case Family::canary:
            return {"Failed to create Canary recognizer", "Canary task failed"};
        case Family::x_asr:
            return {"Failed to create X-ASR recognizer", "X-ASR task failed"};
        case Family::moonshine:
            return {"Failed to create Moonshine recognizer", "Moonshine task failed"};
        case Family::wenet_ctc:
            return {"Failed to create WeNet recognizer", "WeNet task failed"};
        case Family::dolphin:
            return {"Failed to create Dolphin recognizer", "Dolphin task failed"};
        case Family::fire_red_asr:
        case Family::fire_red_asr_ctc:
            return {"Failed to create FireRedASR recognizer", "FireRedASR task failed"};
        case Family::omnilingual:
            return {"Failed to create Omnilingual recognizer", "Omnilingual task failed"};
        case Family::qwen3_asr:
            return {"Failed to create Qwen3-ASR recognizer", "Qwen3-ASR transcription task failed"};
    }
    // Reached only by a value that is none of the enumerators.
    return {"Failed to create recognizer", "Transcription task failed"};
}

Result<OfflineModel> resolve_file_model(Family family, const fs::path& models_folder, const FileModelRequest& request) {
    // X-ASR, WeNet and Dolphin have no variants or languages to choose, so the request is not
    // passed to them.
    switch (family) {
        case Family::sense_voice:
            return sense_voice(models_folder, request);
        case Family::parakeet:
            return parakeet(models_folder, request);
        case Family::canary:
            return canary(models_folder, request);
        case Family::x_asr:
            return x_asr(models_folder);
        case Family::moonshine:
            return moonshine(models_folder, request);
        case Family::wenet_ctc:
            return wenet(models_folder);
        case Family::dolphin:
            return dolphin(models_folder);
        case Family::fire_red_asr:
            return fire_red_asr(models_folder, request);
        case Family::omnilingual:
            return omnilingual(models_folder, request);
        case Family::fire_red_asr_ctc:  // reached through fire_red_asr's "ctc" variant
        case Family::qwen3_asr:         // resolve_qwen3_model_dir and qwen3_offline_model
            break;
    }
    return Error("unknown model family");
}

CanaryLanguages canary_languages(const std::optional<std::string>& src_lang,
                                 const std::optional<std::string>& tgt_lang) {
    // The comparison is exact, so "Auto" counts as a language name.
    const auto unset = [](const std::optional<std::string>& lang) { return !lang || lang->empty() || *lang == "auto"; };
    std::string source = unset(src_lang) ? "en" : *src_lang;
    // An absent target and an unset one differ. With source "de", an absent target gives de to en,
    // while "auto" gives de to de. With both "auto" the source becomes "en" first and the target
    // follows it. The source is copied here, so it must be settled before this line.
    std::string target = !tgt_lang ? "en" : unset(tgt_lang) ? source : *tgt_lang;
    return {std::move(source), std::move(target)};
}

}  // namespace orlavinth::engines
