#include "downloads/model_catalog.hpp"

#include <algorithm>
#include <array>

#include <fmt/core.h>

#include "app_env/paths.hpp"
#include "app_env/settings.hpp"

namespace orlavinth::downloads {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_whisper_owner = "ggerganov";
constexpr std::string_view k_distil_owner = "distil-whisper";
constexpr std::string_view k_asr_release_path = "/k2-fsa/sherpa-onnx/releases/download/asr-models";

struct WhisperRow {
    std::string_view id;
    std::string_view file;
    std::string_view owner;
    std::string_view repository;
    std::string_view remote_file;
};

constexpr std::array<WhisperRow, 8> k_whisper_rows{{
    {"whisper-turbo", "ggml-large-v3-turbo.bin", k_whisper_owner, "whisper.cpp", "ggml-large-v3-turbo.bin"},
    {"whisper-base", "ggml-base.bin", k_whisper_owner, "whisper.cpp", "ggml-base.bin"},
    {"whisper-tiny", "ggml-tiny.bin", k_whisper_owner, "whisper.cpp", "ggml-tiny.bin"},
    {"whisper-small", "ggml-small.bin", k_whisper_owner, "whisper.cpp", "ggml-small.bin"},
    {"whisper-medium", "ggml-medium.bin", k_whisper_owner, "whisper.cpp", "ggml-medium.bin"},
    {"whisper-large", "ggml-large-v3.bin", k_whisper_owner, "whisper.cpp", "ggml-large-v3.bin"},
    {"whisper-distil-large-v3", "ggml-distil-large-v3.bin", k_distil_owner, "distil-large-v3-ggml", "ggml-model.bin"},
    {"whisper-distil-large-v3.5", "ggml-distil-large-v3.5.bin", k_distil_owner, "distil-large-v3.5-ggml",
     "ggml-model.bin"},
}};

struct AsrRow {
    std::string_view id;
    std::string_view kind;
    std::string_view dir;
    std::string_view archive;  // empty: the archive is named like `dir`
};

constexpr std::array<AsrRow, 19> k_asr_rows{{
    {"parakeet-tdt-v3", "parakeet", "parakeet-tdt-v3", "sherpa-onnx-nemo-parakeet-tdt-0.6b-v3-int8"},
    {"qwen3-asr-0.6b-int8", "qwen3", "sherpa-onnx-qwen3-asr-0.6B-int8-2026-03-25", ""},
    {"firered-asr2", "firered", "sherpa-onnx-fire-red-asr2-zh_en-int8-2026-02-26", ""},
    {"firered-asr2-ctc", "firered", "sherpa-onnx-fire-red-asr2-ctc-zh_en-int8-2026-02-25", ""},
    {"sensevoice-small", "sensevoice", "sense-voice-small", "sherpa-onnx-sense-voice-zh-en-ja-ko-yue-int8-2025-09-09"},
    {"sensevoice-funasr-nano-int8", "sensevoice", "sherpa-onnx-sense-voice-funasr-nano-int8-2025-12-17", ""},
    {"dolphin-base-int8", "dolphin", "sherpa-onnx-dolphin-base-ctc-multi-lang-int8-2025-04-02", ""},
    {"wenet-yue-cantonese", "wenet", "sherpa-onnx-wenetspeech-yue-u2pp-conformer-ctc-zh-en-cantonese-int8-2025-09-10",
     ""},
    {"omnilingual-1b-int8", "omnilingual", "sherpa-onnx-omnilingual-asr-1600-languages-1B-ctc-v2-int8-2026-02-05", ""},
    {"omnilingual-300m-int8", "omnilingual", "sherpa-onnx-omnilingual-asr-1600-languages-300M-ctc-v2-int8-2026-02-05",
     ""},
    {"canary-180m-flash", "canary", "sherpa-onnx-nemo-canary-180m-flash-en-es-de-fr-int8", ""},
    {"x-asr-zh-en", "xasr", "sherpa-onnx-x-asr-zipformer-transducer-zh-en-int8-2026-06-03", ""},
    {"moonshine-base-en-q2026", "moonshine", "sherpa-onnx-moonshine-base-en-quantized-2026-02-27", ""},
    {"moonshine-tiny-en-q2026", "moonshine", "sherpa-onnx-moonshine-tiny-en-quantized-2026-02-27", ""},
    {"moonshine-base-zh-q2026", "moonshine", "sherpa-onnx-moonshine-base-zh-quantized-2026-02-27", ""},
    {"streaming-zipformer-en", "streaming", "sherpa-onnx-streaming-zipformer-en-2023-06-26", ""},
    {"streaming-zipformer-zh-en", "streaming", "sherpa-onnx-streaming-zipformer-bilingual-zh-en-2023-02-20", ""},
    {"streaming-x-asr-zh-en", "streaming",
     "sherpa-onnx-x-asr-160ms-streaming-zipformer-transducer-zh-en-int8-2026-06-05", ""},
    {"streaming-nemotron-06b", "streaming", "sherpa-onnx-nemotron-3.5-asr-streaming-0.6b-320ms-int8-2026-06-11", ""},
}};

}  // namespace

std::optional<WhisperModelEntry> find_whisper_model(std::string_view id) {
    for (const WhisperRow& row : k_whisper_rows) {
        if (row.id != id) continue;
        // The hub origin is read per lookup so that tests can point it at a local fake.
        return WhisperModelEntry{
            row.id, row.file,
            fmt::format("{}/{}/{}/resolve/main/{}", app_env::read_setting("ORLAVINTH_MODEL_HUB_ORIGIN"), row.owner,
                        row.repository, row.remote_file)};
    }
    return std::nullopt;
}

std::optional<AsrModelEntry> find_asr_model(std::string_view id) {
    for (const AsrRow& row : k_asr_rows) {
        if (row.id != id) continue;
        const std::string folder =
            app_env::read_setting("ORLAVINTH_CODE_HOST_ORIGIN") + std::string(k_asr_release_path);
        const std::string_view archive = row.archive.empty() ? row.dir : row.archive;
        return AsrModelEntry{fmt::format("{}/{}.tar.bz2", folder, archive), row.id, row.kind, row.dir};
    }
    return std::nullopt;
}

std::vector<std::string_view> asr_model_kinds() {
    std::vector<std::string_view> kinds;
    for (const AsrRow& row : k_asr_rows)
        if (std::find(kinds.begin(), kinds.end(), row.kind) == kinds.end()) kinds.push_back(row.kind);
    return kinds;
}

Result<fs::path> whisper_models_dir() {
    fs::path models = ORL_TRY(app_env::models_folder_path());
    return models / "whisper";
}

Result<fs::path> asr_model_dir(const AsrModelEntry& entry) {
    fs::path models = ORL_TRY(app_env::models_folder_path());
    return models / entry.kind / entry.dir;
}

}  // namespace orlavinth::downloads
