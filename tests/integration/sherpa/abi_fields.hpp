// Every member of our four config records that the library prints with debug = 1, with the name it prints
// it under. Shared by the probe, which fills the members, and the test, which reads them back from the print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engines/sherpa_onnx.hpp"

namespace orlavinth::test::sherpa_abi {

// Decides how a field is filled and how its printed text is to be read. The C++ type alone is not
// enough, because integer and flag are both int32_t.
enum class Kind { text, integer, real, flag };  // flag: an int32_t the library prints as True/False

// Describes one member without its type, so that a single loop over a table can handle members of
// any record.
struct Field {
    // Text values are the member paths themselves, so they are distinct within a record and a text
    // that turns up in the wrong place names the member it came from.
    std::string_view member;   // our name; also the text a text member is filled with
    std::string_view printed;  // dotted path of names in the library's printout
    // Counted in bytes from the start of the outermost record, nested structs included, so adding
    // it to the record's address reaches the member directly.
    std::size_t offset;
    Kind kind;
};

// Picks the kind at compile time from the member's type. The flag argument matters only for
// int32_t; for text and float it is ignored.
template <typename T>
constexpr Kind kind_of(bool flag) {
    if constexpr (std::is_same_v<T, const char*>) {
        return Kind::text;
    } else if constexpr (std::is_same_v<T, float>) {
        return Kind::real;
    } else {
        // A member of any other type, such as a double or a 64-bit integer, stops the build here.
        // Otherwise it would be treated as an int32_t and only part of it would be filled. The
        // check depends on T, so it fires only when this branch is chosen.
        static_assert(std::is_same_v<T, int32_t>);
        return flag ? Kind::flag : Kind::integer;
    }
}

// Member path as written in C++, its printed path, and whether the library prints it as a bool.
// clang-format off
// Record is a type and path a member path: neither can be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ORLAVINTH_ABI_FIELD(Record, path, printed, flag) \
    Field{#path, printed, offsetof(Record, path), \
          kind_of<std::remove_cvref_t<decltype(std::declval<Record&>().path)>>(flag)}
// NOLINTEND(bugprone-macro-parentheses)
// clang-format on
#define SAME(Record, path) ORLAVINTH_ABI_FIELD(Record, path, #path, false)
// For members whose printed name or nesting differs from ours. For example,
// rule1_min_trailing_silence lies directly in the online record but is printed inside
// endpoint_config.rule1.
#define RENAMED(Record, path, printed) ORLAVINTH_ABI_FIELD(Record, path, printed, false)
// An int32_t member that the library prints as True or False must be listed with this macro; SAME
// would class it as an integer and expect a number such as 1017.
#define FLAG(Record, path) ORLAVINTH_ABI_FIELD(Record, path, #path, true)

using Offline = SherpaOnnxOfflineRecognizerConfig;
using Online = SherpaOnnxOnlineRecognizerConfig;
using Diarization = SherpaOnnxOfflineSpeakerDiarizationConfig;
using Extractor = SherpaOnnxSpeakerEmbeddingExtractorConfig;

// Not printed, so not probed: hr.dict_dir.
inline constexpr Field k_offline_fields[] = {
    RENAMED(Offline, feat_config.sample_rate, "feat_config.sampling_rate"),
    SAME(Offline, feat_config.feature_dim),
    RENAMED(Offline, model_config.transducer.encoder, "model_config.transducer.encoder_filename"),
    RENAMED(Offline, model_config.transducer.decoder, "model_config.transducer.decoder_filename"),
    RENAMED(Offline, model_config.transducer.joiner, "model_config.transducer.joiner_filename"),
    SAME(Offline, model_config.paraformer.model),
    SAME(Offline, model_config.nemo_ctc.model),
    SAME(Offline, model_config.whisper.encoder),
    SAME(Offline, model_config.whisper.decoder),
    SAME(Offline, model_config.whisper.language),
    SAME(Offline, model_config.whisper.task),
    SAME(Offline, model_config.whisper.tail_paddings),
    FLAG(Offline, model_config.whisper.enable_token_timestamps),
    FLAG(Offline, model_config.whisper.enable_segment_timestamps),
    SAME(Offline, model_config.tdnn.model),
    SAME(Offline, model_config.tokens),
    SAME(Offline, model_config.num_threads),
    FLAG(Offline, model_config.debug),
    SAME(Offline, model_config.provider),
    SAME(Offline, model_config.model_type),
    SAME(Offline, model_config.modeling_unit),
    SAME(Offline, model_config.bpe_vocab),
    SAME(Offline, model_config.telespeech_ctc),
    SAME(Offline, model_config.sense_voice.model),
    SAME(Offline, model_config.sense_voice.language),
    FLAG(Offline, model_config.sense_voice.use_itn),
    SAME(Offline, model_config.moonshine.preprocessor),
    SAME(Offline, model_config.moonshine.encoder),
    SAME(Offline, model_config.moonshine.uncached_decoder),
    SAME(Offline, model_config.moonshine.cached_decoder),
    SAME(Offline, model_config.moonshine.merged_decoder),
    SAME(Offline, model_config.fire_red_asr.encoder),
    SAME(Offline, model_config.fire_red_asr.decoder),
    SAME(Offline, model_config.dolphin.model),
    SAME(Offline, model_config.zipformer_ctc.model),
    SAME(Offline, model_config.canary.encoder),
    SAME(Offline, model_config.canary.decoder),
    SAME(Offline, model_config.canary.src_lang),
    SAME(Offline, model_config.canary.tgt_lang),
    FLAG(Offline, model_config.canary.use_pnc),
    SAME(Offline, model_config.wenet_ctc.model),
    SAME(Offline, model_config.omnilingual.model),
    SAME(Offline, model_config.medasr.model),
    SAME(Offline, model_config.funasr_nano.encoder_adaptor),
    SAME(Offline, model_config.funasr_nano.llm),
    SAME(Offline, model_config.funasr_nano.embedding),
    SAME(Offline, model_config.funasr_nano.tokenizer),
    SAME(Offline, model_config.funasr_nano.system_prompt),
    SAME(Offline, model_config.funasr_nano.user_prompt),
    SAME(Offline, model_config.funasr_nano.max_new_tokens),
    SAME(Offline, model_config.funasr_nano.temperature),
    SAME(Offline, model_config.funasr_nano.top_p),
    SAME(Offline, model_config.funasr_nano.seed),
    SAME(Offline, model_config.funasr_nano.language),
    FLAG(Offline, model_config.funasr_nano.itn),
    SAME(Offline, model_config.funasr_nano.hotwords),
    SAME(Offline, model_config.fire_red_asr_ctc.model),
    SAME(Offline, model_config.qwen3_asr.conv_frontend),
    SAME(Offline, model_config.qwen3_asr.encoder),
    SAME(Offline, model_config.qwen3_asr.decoder),
    SAME(Offline, model_config.qwen3_asr.tokenizer),
    SAME(Offline, model_config.qwen3_asr.max_total_len),
    SAME(Offline, model_config.qwen3_asr.max_new_tokens),
    SAME(Offline, model_config.qwen3_asr.temperature),
    SAME(Offline, model_config.qwen3_asr.top_p),
    SAME(Offline, model_config.qwen3_asr.seed),
    SAME(Offline, model_config.qwen3_asr.hotwords),
    SAME(Offline, model_config.cohere_transcribe.encoder),
    SAME(Offline, model_config.cohere_transcribe.decoder),
    SAME(Offline, model_config.cohere_transcribe.language),
    FLAG(Offline, model_config.cohere_transcribe.use_punct),
    FLAG(Offline, model_config.cohere_transcribe.use_itn),
    SAME(Offline, lm_config.model),
    SAME(Offline, lm_config.scale),
    SAME(Offline, decoding_method),
    SAME(Offline, max_active_paths),
    SAME(Offline, hotwords_file),
    SAME(Offline, hotwords_score),
    SAME(Offline, rule_fsts),
    SAME(Offline, rule_fars),
    SAME(Offline, blank_penalty),
    SAME(Offline, hr.lexicon),
    SAME(Offline, hr.rule_fsts),
    SAME(Offline, ctc_fst_decoder_config.graph),
    SAME(Offline, ctc_fst_decoder_config.max_active),
};

// Not printed, so not probed: tokens_buf(_size) and hotwords_buf(_size), which must stay null/0 here
// (a non-null buffer replaces the file), and hr.dict_dir.
inline constexpr Field k_online_fields[] = {
    RENAMED(Online, feat_config.sample_rate, "feat_config.sampling_rate"),
    SAME(Online, feat_config.feature_dim),
    SAME(Online, model_config.transducer.encoder),
    SAME(Online, model_config.transducer.decoder),
    SAME(Online, model_config.transducer.joiner),
    SAME(Online, model_config.paraformer.encoder),
    SAME(Online, model_config.paraformer.decoder),
    SAME(Online, model_config.zipformer2_ctc.model),
    SAME(Online, model_config.tokens),
    SAME(Online, model_config.num_threads),
    RENAMED(Online, model_config.provider, "model_config.provider_config.provider"),
    FLAG(Online, model_config.debug),
    SAME(Online, model_config.model_type),
    SAME(Online, model_config.modeling_unit),
    SAME(Online, model_config.bpe_vocab),
    SAME(Online, model_config.nemo_ctc.model),
    SAME(Online, model_config.t_one_ctc.model),
    SAME(Online, decoding_method),
    SAME(Online, max_active_paths),
    FLAG(Online, enable_endpoint),
    RENAMED(Online, rule1_min_trailing_silence, "endpoint_config.rule1.min_trailing_silence"),
    RENAMED(Online, rule2_min_trailing_silence, "endpoint_config.rule2.min_trailing_silence"),
    RENAMED(Online, rule3_min_utterance_length, "endpoint_config.rule3.min_utterance_length"),
    SAME(Online, hotwords_file),
    SAME(Online, hotwords_score),
    SAME(Online, ctc_fst_decoder_config.graph),
    SAME(Online, ctc_fst_decoder_config.max_active),
    SAME(Online, rule_fsts),
    SAME(Online, rule_fars),
    SAME(Online, blank_penalty),
    SAME(Online, hr.lexicon),
    SAME(Online, hr.rule_fsts),
};

// The position in a table decides the value of a number or flag. Here
// segmentation.pyannote.window_shift_ratio is at index 1 and gets 1.5, segmentation.num_threads at
// index 2 gets 1002, and clustering.num_clusters at index 9 gets 1009. Adding or moving a line
// changes the values after it, for the probe and the test alike, so both must be built from the
// same table.
inline constexpr Field k_diarization_fields[] = {
    SAME(Diarization, segmentation.pyannote.model),
    SAME(Diarization, segmentation.pyannote.window_shift_ratio),
    SAME(Diarization, segmentation.num_threads),
    FLAG(Diarization, segmentation.debug),
    SAME(Diarization, segmentation.provider),
    SAME(Diarization, embedding.model),
    SAME(Diarization, embedding.num_threads),
    FLAG(Diarization, embedding.debug),
    SAME(Diarization, embedding.provider),
    SAME(Diarization, clustering.num_clusters),
    SAME(Diarization, clustering.threshold),
    FLAG(Diarization, clustering.compute_confidence),
    SAME(Diarization, min_duration_on),
    SAME(Diarization, min_duration_off),
};

// The same record is also printed inside the diarization record, under embedding. The names there
// carry that prefix, while here they start at the top level.
inline constexpr Field k_extractor_fields[] = {
    SAME(Extractor, model),
    SAME(Extractor, num_threads),
    FLAG(Extractor, debug),
    SAME(Extractor, provider),
};

#undef SAME
#undef RENAMED
#undef FLAG
#undef ORLAVINTH_ABI_FIELD

// Ties together what is needed to handle one record by name: the size to allocate, the fields to
// fill and the heading to look for in the printout.
struct RecordInfo {
    std::string_view name;     // the probe's argument
    std::string_view printed;  // the name the library prints the whole record under
    // The size of the record as our own header declares it, not a figure obtained from the
    // library.
    std::size_t size;
    // A view only, so it must refer to an array that lives as long as the program, as the tables
    // above do.
    std::span<const Field> fields;
};

// The length of each span is taken from its array, so a field added to a table is picked up here
// without a count to update. A new record needs its own row.
inline constexpr RecordInfo k_records[] = {
    {"offline", "OfflineRecognizerConfig", sizeof(Offline), k_offline_fields},
    {"online", "OnlineRecognizerConfig", sizeof(Online), k_online_fields},
    {"diarization", "OfflineSpeakerDiarizationConfig", sizeof(Diarization), k_diarization_fields},
    {"extractor", "SpeakerEmbeddingExtractorConfig", sizeof(Extractor), k_extractor_fields},
};

// The distinct value the probe writes into field `index` of a record, as the library prints it.
// Every debug member is 1 (it switches the printout on); other flags alternate so two swapped flags show.
inline int32_t integer_value(std::size_t index) {
    // Index 4 gives 1004. Starting at 1000 keeps these numbers away from the 0 and 1 used for
    // flags, and no two integers in a record are equal.
    return 1000 + static_cast<int32_t>(index);
}
inline float real_value(std::size_t index) {
    // Index 12 gives 12.5. A half is exact in binary, so the value carries no rounding error into
    // the printout, and the fraction keeps it from matching an integer field.
    return static_cast<float>(index) + 0.5F;
}
// The index must lie within fields and is meant to be that of a flag. The result depends on the
// flags listed before it, not on the index itself.
inline int32_t flag_value(std::span<const Field> fields, std::size_t index) {
    // A suffix match, so it covers both a plain debug and nested ones such as segmentation.debug.
    if (fields[index].member.ends_with("debug")) return 1;
    // Debug members count here too, although their own value is fixed. In the diarization table
    // two debug flags precede clustering.compute_confidence, so the count is 2 and it gets 1; in
    // the online table one precedes enable_endpoint, which gets 0.
    std::size_t flags_before = 0;
    for (std::size_t i = 0; i < index; ++i) flags_before += fields[i].kind == Kind::flag ? 1U : 0U;
    // In the offline table the first flag, enable_token_timestamps, gets 1 and the next,
    // enable_segment_timestamps, gets 0, so exchanging the two changes the printout.
    return flags_before % 2 == 0 ? 1 : 0;
}

}  // namespace orlavinth::test::sherpa_abi
