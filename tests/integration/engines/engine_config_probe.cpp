// Builds the record our code fills for one engine, switches on the library's `debug` printout and calls the
// create function, in a process of its own (the library may end it). Prints "created", "null" or the error.
//
//   engine_config_probe file FAMILY MODELS_FOLDER [VARIANT [SRC TGT]]   the file command's model
//   engine_config_probe live ENGINE MODELS_FOLDER [VARIANT]            the live chunk builder's model
//   engine_config_probe qwen3 MODEL_DIR                                transcribe_with_qwen3's model
//   engine_config_probe streaming FOLDER                               the streaming builder's model
//   engine_config_probe diarization SEGMENTATION EMBEDDING              diarize_audio's defaults
//   engine_config_probe extractor MODEL                                speaker_embeddings' extractor
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engines/diarization.hpp"
#include "engines/file_models.hpp"
#include "engines/live_recognizers.hpp"
#include "engines/qwen3_asr.hpp"
#include "engines/sherpa_handles.hpp"
#include "engines/speaker_embeddings.hpp"
#include "engines/streaming_recognizer.hpp"

namespace {

namespace engines = orlavinth::engines;

const std::map<std::string_view, engines::Family> k_families = {
    {"sense_voice", engines::Family::sense_voice}, {"parakeet", engines::Family::parakeet},
    {"canary", engines::Family::canary},           {"x_asr", engines::Family::x_asr},
    {"moonshine", engines::Family::moonshine},     {"wenet_ctc", engines::Family::wenet_ctc},
    {"dolphin", engines::Family::dolphin},         {"fire_red_asr", engines::Family::fire_red_asr},
    {"omnilingual", engines::Family::omnilingual},
};

int report(bool created) {
    std::puts(created ? "created" : "null");
    return 0;
}

int fail(const std::string& message) {
    std::printf("error: %s\n", message.c_str());
    return 0;
}

int offline(const orlavinth::Result<engines::OfflineModel>& model) {
    if (!model) return fail(model.error().message());
    engines::OfflineConfig config = engines::offline_model_config(*model);
    config.record.model_config.debug = 1;
    return report(engines::sherpa_create_offline_recognizer(config.record).ok());
}

std::optional<std::string> arg(int argc, char** argv, int i) {
    return i < argc ? std::optional<std::string>(argv[i]) : std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string_view mode = argv[1];
    if (mode == "file" && argc >= 4) {
        const auto family = k_families.find(argv[2]);
        if (family == k_families.end()) return 2;
        const engines::FileModelRequest request{arg(argc, argv, 4), arg(argc, argv, 5), arg(argc, argv, 6)};
        return offline(engines::resolve_file_model(family->second, argv[3], request));
    }
    if (mode == "live" && argc >= 4) {
        auto live = engines::resolve_live_offline_model(argv[3], argv[2], arg(argc, argv, 4));
        if (!live) return fail(live.error().message());
        return offline(live->model);
    }
    if (mode == "qwen3") return offline(engines::qwen3_offline_model(argv[2], {}));
    if (mode == "streaming") {
        auto model = engines::resolve_streaming_model(argv[2], "cpu", "streaming zipformer");
        if (!model) return fail(model.error().message());
        engines::OnlineConfig config = engines::streaming_config(*model);
        config.record.model_config.debug = 1;
        return report(engines::sherpa_create_online_recognizer(config.record).ok());
    }
    if (mode == "diarization" && argc == 4) {
        engines::DiarizationConfig config = engines::diarization_config({argv[2], argv[3], {}});
        config.record.segmentation.debug = 1;
        config.record.embedding.debug = 1;
        return report(engines::sherpa_create_offline_speaker_diarization(config.record).ok());
    }
    if (mode == "extractor") {
        engines::ExtractorConfig config = engines::extractor_config(argv[2], "cpu");
        config.record.debug = 1;
        return report(engines::sherpa_create_speaker_embedding_extractor(config.record).ok());
    }
    return 2;
}
