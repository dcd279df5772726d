// The child's side of model validation: rebuild the record the application would pass, create the object,
// destroy it and say whether it came back; or load a language model and run one token through it. Everything it
// needs comes from argv and stdin; it writes only to stdout/stderr.
#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engines/diarization.hpp"
#include "engines/llama_engine.hpp"
#include "engines/model_validation.hpp"
#include "engines/offline_model.hpp"
#include "engines/path_json.hpp"
#include "engines/sherpa_handles.hpp"
#include "engines/speaker_embeddings.hpp"
#include "engines/streaming_recognizer.hpp"

namespace orlavinth::engines {
namespace {

std::string read_stdin() {
    std::string text;
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, stdin)) > 0;) text.append(block, n);
    return text;
}

// Whether the library created the object (which the owner destroys at once); an error for a bad description.
Result<bool> create_once(std::string_view kind, const nlohmann::json& description) {
    if (kind == "offline") {
        OfflineModel model = ORL_TRY(offline_model_from_json(description));
        return sherpa_create_offline_recognizer(offline_model_config(model).record).ok();
    }
    if (kind == "online") {
        StreamingModel model = ORL_TRY(streaming_model_from_json(description));
        return sherpa_create_online_recognizer(streaming_config(model).record).ok();
    }
    if (kind == "diarization") {
        DiarizationModels models = ORL_TRY(diarization_models_from_json(description));
        return sherpa_create_offline_speaker_diarization(diarization_config(models).record).ok();
    }
    if (kind == "extractor") {
        try {
            const ExtractorConfig config = extractor_config(path_from_json(description.at("model")),
                                                            description.at("provider").get<std::string>());
            return sherpa_create_speaker_embedding_extractor(config.record).ok();
        } catch (const nlohmann::json::exception& e) {
            return Error(std::string("malformed extractor description: ") + e.what());
        }
    }
    return Error("unknown object kind");
}

int validate_language_model_here(const char* file) {
    // An abort is the answer here, not a fault to look into: no debugger attached for a backtrace, no core file.
    ::setenv("GGML_NO_BACKTRACE", "1", 1);
    ::prctl(PR_SET_DUMPABLE, 0);
    std::puts(llama::trial_load(file) ? "loaded" : "null");
    return 0;
}

}  // namespace

int run_validation(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == k_language_model_validation_flag) {
        return validate_language_model_here(argv[2]);
    }
    if (argc != 3) {
        std::fputs(
            "usage: orlavinth --validate-sherpa-model KIND < DESCRIPTION\n"
            "       orlavinth --validate-language-model FILE\n",
            stderr);
        return 2;
    }
    if (Result<void> library = check_sherpa_version(); !library) {
        std::fprintf(stderr, "%s\n", library.error().message().c_str());
        return 2;
    }
    const nlohmann::json description = nlohmann::json::parse(read_stdin(), nullptr, false);
    if (description.is_discarded()) {
        std::fputs("the model description is not JSON\n", stderr);
        return 2;
    }
    try {
        Result<bool> created = create_once(argv[2], description);
        if (!created) {
            std::fprintf(stderr, "%s\n", created.error().message().c_str());
            return 2;
        }
        std::puts(*created ? "created" : "null");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

}  // namespace orlavinth::engines
