/*
 * Prepares the settings record that sherpa-onnx's C interface takes for an offline recogniser, and
 * creates the recogniser from it. The defaults come first: the text fields listed here share one
 * empty string, then the numbers and the decoding method are set. Model paths start out empty and
 * have to be filled in before creation. The record holds raw pointers to texts obtained from
 * `config.texts`, so it is to be used together with the OfflineConfig that owns them.
 */
#include "engines/offline_config.hpp"

#include <fmt/core.h>

namespace orlavinth::engines {
namespace {

constexpr int32_t k_offline_sample_rate = 16000;
constexpr int32_t k_offline_feature_dim = 80;
constexpr int32_t k_offline_threads = 4;

// Works on the addresses of the fields, so one loop can overwrite them all, and listing a field
// that is not a C string fails to compile. It replaces whatever was there, so it has to run before
// any path or language is set. A text field missing from this list keeps its earlier value; one
// added to the library's record needs an entry here.
void set_empty(SherpaOnnxOfflineModelConfig& m, const char* empty) {
    for (const char** text : {&m.transducer.encoder,
                              &m.transducer.decoder,
                              &m.transducer.joiner,
                              &m.paraformer.model,
                              &m.nemo_ctc.model,
                              &m.whisper.encoder,
                              &m.whisper.decoder,
                              &m.whisper.language,
                              &m.whisper.task,
                              &m.tdnn.model,
                              &m.tokens,
                              &m.provider,
                              &m.model_type,
                              &m.modeling_unit,
                              &m.bpe_vocab,
                              &m.telespeech_ctc,
                              &m.sense_voice.model,
                              &m.sense_voice.language,
                              &m.moonshine.preprocessor,
                              &m.moonshine.encoder,
                              &m.moonshine.uncached_decoder,
                              &m.moonshine.cached_decoder,
                              &m.moonshine.merged_decoder,
                              &m.fire_red_asr.encoder,
                              &m.fire_red_asr.decoder,
                              &m.dolphin.model,
                              &m.zipformer_ctc.model,
                              &m.canary.encoder,
                              &m.canary.decoder,
                              &m.canary.src_lang,
                              &m.canary.tgt_lang,
                              &m.wenet_ctc.model,
                              &m.omnilingual.model,
                              &m.medasr.model,
                              &m.funasr_nano.encoder_adaptor,
                              &m.funasr_nano.llm,
                              &m.funasr_nano.embedding,
                              &m.funasr_nano.tokenizer,
                              &m.funasr_nano.system_prompt,
                              &m.funasr_nano.user_prompt,
                              &m.funasr_nano.language,
                              &m.funasr_nano.hotwords,
                              &m.fire_red_asr_ctc.model,
                              &m.qwen3_asr.conv_frontend,
                              &m.qwen3_asr.encoder,
                              &m.qwen3_asr.decoder,
                              &m.qwen3_asr.tokenizer,
                              &m.qwen3_asr.hotwords,
                              &m.cohere_transcribe.encoder,
                              &m.cohere_transcribe.decoder,
                              &m.cohere_transcribe.language}) {
        *text = empty;
    }
}

}  // namespace

OfflineConfig default_offline_config() {
    OfflineConfig config;
    SherpaOnnxOfflineRecognizerConfig& r = config.record;
    // One stored empty string serves every field below, instead of a new one per field.
    const char* empty = config.texts.to_c_string(std::string_view());
    // Filled by position, sample rate first; both are plain integers, so swapping them would still
    // compile.
    r.feat_config = {k_offline_sample_rate, k_offline_feature_dim};
    set_empty(r.model_config, empty);
    r.model_config.num_threads = k_offline_threads;
    r.model_config.debug = 0;
    // These text fields lie outside model_config, so set_empty does not reach them.
    for (const char** text : {&r.lm_config.model, &r.hotwords_file, &r.rule_fsts, &r.rule_fars, &r.hr.dict_dir,
                              &r.hr.lexicon, &r.hr.rule_fsts, &r.ctc_fst_decoder_config.graph}) {
        *text = empty;
    }
    // Decoding starts out greedy, taking the best token at each step without a beam.
    r.decoding_method = config.texts.to_c_string("greedy_search");
    return config;
}

Result<SherpaOfflineRecognizer> create_offline_recognizer(const OfflineConfig& config, std::string_view engine) {
    Result<SherpaOfflineRecognizer> created = sherpa_create_offline_recognizer(config.record);
    if (!created) {
        // The library's error stays in the chain beneath this text; engine "Canary" gives "Failed
        // to create Canary recognizer (check model files and logs)". Only a failure the library
        // returns arrives here. A file that makes it end the process does not, which is why
        // validate_in_child tries new files in a child first.
        return std::move(created).error().context(
            fmt::format("Failed to create {} recognizer (check model files and logs)", engine));
    }
    return created;
}

}  // namespace orlavinth::engines
