/*
 * Turns a folder of transducer files into a shared recogniser and runs live audio through it.
 * Building finds the files, has them validated through a child process, fills the library's record
 * and creates the object, ending with an error at the first step that fails. A stream is then fed
 * and decoded, its text and endpoint state are read, reset moves it on to the next utterance and
 * finish closes the input. The mutex covers one call, not a sequence, so a text belongs to the
 * decode before it only while no other thread uses that stream.
 */
#include "engines/streaming_recognizer.hpp"

#include <fmt/core.h>

#include "engines/engine_guard.hpp"
#include "engines/model_files.hpp"
#include "engines/model_validation.hpp"
#include "engines/path_json.hpp"
#include "engines/recognition.hpp"

namespace orlavinth::engines {
namespace {

namespace fs = std::filesystem;

constexpr int32_t k_streaming_sample_rate = 16000;
constexpr int32_t k_streaming_feature_dim = 80;
constexpr int32_t k_streaming_threads = 2;
constexpr float k_rule1_min_trailing_silence = 2.4F;
constexpr float k_rule2_min_trailing_silence = 1.2F;
constexpr float k_rule3_min_utterance_length = 20.0F;

}  // namespace

OnlineConfig streaming_config(const StreamingModel& model) {
    // The record holds bare pointers obtained from `texts`, so keep the whole config, not just the
    // record, while the library reads it.
    OnlineConfig config;
    SherpaOnnxOnlineRecognizerConfig& r = config.record;
    CTexts& texts = config.texts;
    // One "" serves each unused text; the empty paths of the other model families leave the
    // transducer as the model the record describes.
    const char* empty = texts.to_c_string(std::string_view());
    r.feat_config = {k_streaming_sample_rate, k_streaming_feature_dim};
    r.model_config.transducer = {texts.to_c_path(model.encoder), texts.to_c_path(model.decoder),
                                 texts.to_c_path(model.joiner)};
    r.model_config.paraformer = {empty, empty};
    r.model_config.zipformer2_ctc.model = empty;
    r.model_config.tokens = texts.to_c_path(model.tokens);
    r.model_config.num_threads = k_streaming_threads;
    r.model_config.provider = texts.to_c_string(model.provider);
    r.model_config.debug = 0;
    r.model_config.model_type = empty;
    r.model_config.modeling_unit = empty;
    r.model_config.bpe_vocab = empty;
    r.model_config.tokens_buf = nullptr;  // null: the library reads `tokens`
    r.model_config.tokens_buf_size = 0;
    r.model_config.nemo_ctc.model = empty;
    r.model_config.t_one_ctc.model = empty;
    r.decoding_method = texts.to_c_string("greedy_search");
    // Greedy search follows a single path, so neither this count nor the hotword score below plays
    // a part.
    r.max_active_paths = 0;
    // With this at 0 the three rules below are not applied and is_endpoint stays false.
    r.enable_endpoint = 1;
    r.rule1_min_trailing_silence = k_rule1_min_trailing_silence;
    r.rule2_min_trailing_silence = k_rule2_min_trailing_silence;
    r.rule3_min_utterance_length = k_rule3_min_utterance_length;
    r.hotwords_file = empty;
    r.hotwords_score = 0.0F;
    r.ctc_fst_decoder_config = {empty, 0};
    r.rule_fsts = empty;
    r.rule_fars = empty;
    r.blank_penalty = 0.0F;
    r.hotwords_buf = nullptr;  // null: the library reads `hotwords_file`
    r.hotwords_buf_size = 0;
    r.hr = {empty, empty, empty};
    return config;
}

// The validation child reads this back with streaming_model_from_json, so a key renamed here must
// be renamed there too.
nlohmann::json to_json(const StreamingModel& model) {
    return {{"encoder", path_to_json(model.encoder)},
            {"decoder", path_to_json(model.decoder)},
            {"joiner", path_to_json(model.joiner)},
            {"tokens", path_to_json(model.tokens)},
            {"provider", model.provider}};
}

Result<StreamingModel> streaming_model_from_json(const nlohmann::json& json) {
    try {
        // A missing key, a value of the wrong type or a description that is no object throws a
        // json exception, which becomes an Error below.
        return StreamingModel{path_from_json(json.at("encoder")), path_from_json(json.at("decoder")),
                              path_from_json(json.at("joiner")), path_from_json(json.at("tokens")),
                              json.at("provider").get<std::string>()};
    } catch (const nlohmann::json::exception& e) {
        return Error(std::string("malformed streaming model description: ") + e.what());
    }
}

Result<SherpaOnlineStream> StreamingRecognizer::create_stream() const {
    const std::lock_guard lock(m_mutex);
    return sherpa_create_online_stream(m_recognizer);
}

Result<void> StreamingRecognizer::accept_and_decode(const SherpaOnlineStream& stream, int32_t sample_rate,
                                                    std::span<const float> samples) const {
    const std::lock_guard lock(m_mutex);
    // Refused samples end the call before any decoding. The lock is held through the decode, so a
    // text() from another thread waits for it.
    if (Result<void> accepted = sherpa_accept_waveform(stream, sample_rate, samples); !accepted) return accepted;
    decode_online_ready(m_recognizer, stream);
    return {};
}

std::string StreamingRecognizer::text(const SherpaOnlineStream& stream) const {
    const std::lock_guard lock(m_mutex);
    return online_result_text(m_recognizer, stream);
}

bool StreamingRecognizer::is_endpoint(const SherpaOnlineStream& stream) const {
    const std::lock_guard lock(m_mutex);
    return SherpaOnnxOnlineStreamIsEndpoint(m_recognizer.get(), stream.get()) == 1;
}

// Starts the next utterance on the same stream and clears the current result, so read text()
// first.
void StreamingRecognizer::reset(const SherpaOnlineStream& stream) const {
    const std::lock_guard lock(m_mutex);
    SherpaOnnxOnlineStreamReset(m_recognizer.get(), stream.get());
}

void StreamingRecognizer::finish(const SherpaOnlineStream& stream) const {
    const std::lock_guard lock(m_mutex);
    // The end must be marked before decoding: it releases the last feature frames, which would
    // otherwise stay undecoded.
    SherpaOnnxOnlineStreamInputFinished(stream.get());
    decode_online_ready(m_recognizer, stream);
}

Result<StreamingModel> resolve_streaming_model(const fs::path& folder, std::string_view provider,
                                               std::string_view label) {
    // Checked first, so an absent model gives the advice to download it rather than a complaint
    // about its encoder.
    if (!path_exists(folder)) {
        return Error(
            fmt::format("{} model folder not found: {}. Please download the model first.", label, folder.string()));
    }
    StreamingModel model;
    model.provider = provider;
    // Pairs each path still to be filled with the file name prefix it is searched by.
    for (const auto& [slot, prefix] :
         {std::pair{&model.encoder, "encoder"}, {&model.decoder, "decoder"}, {&model.joiner, "joiner"}}) {
        fs::path found = ORL_TRY(find_onnx_model_file(folder, prefix));
        *slot = std::move(found);
    }
    model.tokens = folder / "tokens.txt";
    if (!path_exists(model.tokens)) {
        return Error(fmt::format("{} tokens.txt not found at {}", label, model.tokens.string()));
    }
    return model;
}

Result<std::shared_ptr<StreamingRecognizer>> build_streaming_recognizer(const fs::path& folder,
                                                                        std::string_view provider,
                                                                        std::string_view label) {
    if (Result<void> library = require_engine_library(); !library) return library.error();
    StreamingModel resolved = ORL_TRY(resolve_streaming_model(folder, provider, label));
    const StreamingModel& model = resolved;

    const std::string creation_failure =
        fmt::format("Failed to create {} recognizer (check model files and logs)", label);
    const ValidationTarget target{
        SherpaObject::online_recognizer, to_json(model), {model.encoder, model.decoder, model.joiner, model.tokens}};
    // A file that makes the library abort ends the child, not the application, and comes back here
    // as an error.
    if (Result<void> valid = validate_in_child(target); !valid)
        return std::move(valid).error().context(creation_failure);
    // The child builds its record with this same function, so what was tried there matches what is
    // created here.
    const OnlineConfig config = streaming_config(model);
    Result<SherpaOnlineRecognizer> created = sherpa_create_online_recognizer(config.record);
    if (!created) return std::move(created).error().context(creation_failure);
    return std::make_shared<StreamingRecognizer>(std::move(created).value());
}

}  // namespace orlavinth::engines
