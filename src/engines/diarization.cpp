/*
 * Maps model ids to files on disk, describes a diarization setup as a sherpa-onnx record or as
 * JSON, and runs the pipeline over one audio file. run_diarization has the models validated,
 * creates the pipeline, decodes the audio, brings it to the pipeline's sample rate and copies the
 * resulting segments into plain spans. The first step that fails returns its error and ends the
 * run. The record and the JSON are built from the same DiarizationModels, so a new setting has to
 * be added to both and to the JSON reader.
 */
#include "engines/diarization.hpp"

#include <fmt/core.h>

#include <cmath>

#include "audio/ffmpeg.hpp"
#include "base/logging.hpp"
#include "engines/file_transcription.hpp"
#include "engines/model_files.hpp"
#include "engines/model_validation.hpp"
#include "engines/path_json.hpp"
#include "engines/sherpa_handles.hpp"

namespace orlavinth::engines {
namespace {

namespace fs = std::filesystem;

constexpr const char* k_diarize_target = "orlavinth::cmd::diarize_cmd";

// The resolvers' error texts list the accepted ids by hand, so a new row in a table below needs
// its id added there as well.
struct ModelId {
    std::string_view id;
    std::string_view name;  // folder (segmentation) or file (embedding)
};

constexpr ModelId k_segmentation_models[] = {
    {"pyannote-3-0", "sherpa-onnx-pyannote-segmentation-3-0"},
    {"reverb-v1", "sherpa-onnx-reverb-diarization-v1"},
    {"reverb-v2", "sherpa-onnx-reverb-diarization-v2"},
};

constexpr ModelId k_embedding_models[] = {
    {"wespeaker-resnet34", "wespeaker_en_voxceleb_resnet34.onnx"},
    {"campplus-zh-en", "3dspeaker_speech_campplus_sv_zh_en_16k-common_advanced.onnx"},
    {"titanet-large", "nemo_en_titanet_large.onnx"},
};

// The match is exact, including case. The result points into the table, so the table must outlive
// it; nullptr means an unknown id.
const ModelId* find_id(std::span<const ModelId> table, std::string_view id) {
    for (const ModelId& m : table) {
        if (m.id == id) return &m;
    }
    return nullptr;
}

}  // namespace

// The record holds bare pointers into config.texts, so the two must travel together. Returning by
// value keeps them valid, because a moved deque leaves its strings where they are.
DiarizationConfig diarization_config(const DiarizationModels& models) {
    DiarizationConfig config;
    SherpaOnnxOfflineSpeakerDiarizationConfig& r = config.record;
    const char* cpu = config.texts.to_c_string("cpu");
    r.segmentation.pyannote.model = config.texts.to_c_path(models.segmentation);
    r.segmentation.pyannote.window_shift_ratio = 0.0F;  // the library's default
    r.segmentation.num_threads = models.settings.num_threads;
    r.segmentation.debug = 0;
    r.segmentation.provider = cpu;
    r.embedding.model = config.texts.to_c_path(models.embedding);
    r.embedding.num_threads = models.settings.num_threads;
    r.embedding.debug = 0;
    r.embedding.provider = cpu;
    r.clustering.num_clusters = models.settings.num_speakers;
    r.clustering.threshold = models.settings.threshold;
    r.clustering.compute_confidence = 0;
    r.min_duration_on = models.settings.min_duration_on;
    r.min_duration_off = models.settings.min_duration_off;
    return config;
}

nlohmann::json to_json(const DiarizationModels& models) {
    const DiarizationSettings& s = models.settings;
    return {{"segmentation", path_to_json(models.segmentation)},
            {"embedding", path_to_json(models.embedding)},
            {"num_speakers", s.num_speakers},
            {"threshold", s.threshold},
            {"num_threads", s.num_threads},
            {"min_duration_on", s.min_duration_on},
            {"min_duration_off", s.min_duration_off}};
}

Result<DiarizationModels> diarization_models_from_json(const nlohmann::json& json) {
    // A missing key or a value of the wrong type makes the JSON library throw; the catch turns
    // that into an Error like the other failures here.
    try {
        DiarizationModels models{path_from_json(json.at("segmentation")), path_from_json(json.at("embedding")), {}};
        // Filled by position: the values must stay in the order in which DiarizationSettings
        // declares its fields.
        models.settings = {json.at("num_speakers").get<int32_t>(), json.at("threshold").get<float>(),
                           json.at("num_threads").get<int32_t>(), json.at("min_duration_on").get<float>(),
                           json.at("min_duration_off").get<float>()};
        return models;
    } catch (const nlohmann::json::exception& e) {
        return Error(std::string("malformed diarization description: ") + e.what());
    }
}

Result<fs::path> resolve_segmentation_model(const fs::path& models_folder, std::string_view id) {
    const ModelId* model = find_id(k_segmentation_models, id);
    if (model == nullptr) {
        return Error(fmt::format("Unknown segmentation model: '{}'. Expected: pyannote-3-0, reverb-v1, reverb-v2", id));
    }
    fs::path path = models_folder / model->name / "model.onnx";
    // Checked here so that a missing download gives a message naming the folder to fetch, before
    // the library tries to open the file.
    if (!path_exists(path)) {
        return Error(fmt::format("Segmentation model not found: {}. Please download the '{}' model.", path.string(),
                                 model->name));
    }
    return path;
}

Result<fs::path> resolve_embedding_model(const fs::path& models_folder, std::string_view id) {
    const ModelId* model = find_id(k_embedding_models, id);
    if (model == nullptr) {
        return Error(fmt::format(
            "Unknown embedding model: '{}'. Expected: wespeaker-resnet34, campplus-zh-en, titanet-large", id));
    }
    fs::path path = models_folder / model->name;
    if (!path_exists(path)) {
        return Error(fmt::format("Embedding model not found: {}. Please download '{}'.", path.string(), model->name));
    }
    return path;
}

// Output sample i sits at input position i / ratio and blends its two neighbours by the fraction.
// From 8000 to 16000 Hz four samples give eight: i = 3 falls at 1.5, halfway between input[1] and
// input[2], and i = 7 at 3.5, where there is no right neighbour and the last sample is repeated.
std::vector<float> linear_resample(std::span<const float> input, int32_t from_rate, int32_t to_rate) {
    const double ratio = static_cast<double>(to_rate) / static_cast<double>(from_rate);
    const double wanted = static_cast<double>(input.size()) * ratio;
    // The fraction is cut off: 5 samples from 48000 to 16000 Hz give 1.67, so 1. NaN, as from no
    // samples and a from_rate of 0, must not reach the cast, which is undefined for it.
    const std::size_t length = std::isnan(wanted) || wanted <= 0.0 ? 0 : static_cast<std::size_t>(wanted);
    std::vector<float> out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double position = static_cast<double>(i) / ratio;
        const auto k = static_cast<std::size_t>(position);
        if (k + 1 < input.size()) {
            const auto f = static_cast<float>(position - static_cast<double>(k));
            out.push_back(input[k] * (1.0F - f) + input[k + 1] * f);
        } else if (k < input.size()) {
            out.push_back(input[k]);
        }
    }
    return out;
}

Result<std::vector<DiarizationSpan>> run_diarization(const DiarizationModels& models, const fs::path& audio_path) {
    constexpr std::string_view creation_failure = "Failed to create speaker diarization pipeline.";
    const DiarizationConfig config = diarization_config(models);
    // Runs before the create call below, so models that fail it are never loaded by this function.
    if (Result<void> valid = validate_in_child(
            {SherpaObject::speaker_diarization, to_json(models), {models.segmentation, models.embedding}});
        !valid) {
        return std::move(valid).error().context(std::string(creation_failure));
    }
    Result<SherpaOfflineSpeakerDiarization> pipeline = sherpa_create_offline_speaker_diarization(config.record);
    if (!pipeline) return std::move(pipeline).error().context(std::string(creation_failure));

    Result<audio::DecodedAudio> audio = audio::load_audio_for_asr(audio_path);
    if (!audio) return audio_read_failure(std::move(audio).error());

    const int32_t pipeline_rate = SherpaOnnxOfflineSpeakerDiarizationGetSampleRate(pipeline->get());
    const auto audio_rate = static_cast<int32_t>(audio->sample_rate);
    std::vector<float> samples = std::move(audio->samples);
    if (pipeline_rate != audio_rate) {
        logging::warn(k_diarize_target,
                      fmt::format("Diarization: model expects {} Hz, ffmpeg gave {} Hz — falling back to "
                                  "linear resample",
                                  pipeline_rate, audio_rate));
        logging::info(k_diarize_target, fmt::format("Diarization: resampling audio {} Hz -> {} Hz ({} samples in)",
                                                    audio_rate, pipeline_rate, samples.size()));
        samples = linear_resample(samples, audio_rate, pipeline_rate);
    }
    // Also reached without resampling, when decoding gave no samples. Two samples from 48000 to
    // 16000 Hz give 0.67, cut to 0, and end here as well.
    if (samples.empty()) return Error("Diarization input is empty after resampling");
    // Only the failure matters here: the count is dropped, and samples without a valid int32_t
    // count never reach sherpa_diarize.
    if (Result<int32_t> count = sherpa_sample_count(samples); !count) return std::move(count).error();

    Result<SherpaOfflineSpeakerDiarizationResult> result = sherpa_diarize(*pipeline, samples);
    if (!result) return std::move(result).error().context("Diarization process returned null");
    const SherpaDiarizationSegments segments = sherpa_segments_by_start_time(*result);
    std::vector<DiarizationSpan> spans;
    spans.reserve(segments.size());
    // The spans are copies, so they outlive the library objects, which are destroyed on return in
    // reverse order: segments, result, then pipeline.
    for (const SherpaOnnxOfflineSpeakerDiarizationSegment& s : segments.items()) {
        spans.push_back({s.start, s.end, s.speaker});
    }
    return spans;
}

}  // namespace orlavinth::engines
