// Our declarations of the sherpa-onnx C API: the library ships no header. Offsets and sizes were measured
// against the pinned 2.0.3 build; member names follow the public C API where it has them. Every record is
// zero-filled on construction (the library reads garbage counts as real ones), so set only what you need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"

// The library's own names.
// NOLINTBEGIN(readability-identifier-naming)
extern "C" {

// ---- handles (opaque; each is freed by its own destroy function, see sherpa_handles.hpp) ----

struct SherpaOnnxOfflineRecognizer;
// Incomplete on purpose: these types can only be passed around as pointers, so our code can
// neither allocate one nor depend on its size.
struct SherpaOnnxOfflineStream;
struct SherpaOnnxOnlineRecognizer;
// Shared by two users: the streaming recognizer and the speaker embedding extractor both hand out
// this stream type, and both kinds are fed by the same accept and input-finished calls.
struct SherpaOnnxOnlineStream;
struct SherpaOnnxOfflineSpeakerDiarization;
// Owned separately from the segment array derived from it; each has its own destroy call.
struct SherpaOnnxOfflineSpeakerDiarizationResult;
struct SherpaOnnxSpeakerEmbeddingExtractor;

// ---- records shared by several configs ----

struct SherpaOnnxFeatureConfig {
    // Two 4-byte integers make 8 bytes, which is why model_config starts at offset 8 in both
    // recognizer configs.
    int32_t sample_rate{};
    int32_t feature_dim{};
};

// Three pointers, 24 bytes. It sits at 584 in the offline config and closes the online one, where
// 248 + 24 gives the full 272.
struct SherpaOnnxHomophoneReplacerConfig {
    const char* dict_dir{};
    const char* lexicon{};
    const char* rule_fsts{};
};

struct SherpaOnnxCtcFstDecoderConfig {
    const char* graph{};
    // The record is 16 bytes, not 12: pointer alignment adds 4 bytes after this integer. In the
    // online config that puts rule_fsts at 192 + 16 = 208.
    int32_t max_active{};
};

// ---- offline (whole-file) recognition ----

struct SherpaOnnxOfflineTransducerModelConfig {
    // 24 bytes, so inside the offline config it covers offsets 8 to 31 and paraformer follows at
    // 32.
    const char* encoder{};
    const char* decoder{};
    const char* joiner{};
};

struct SherpaOnnxOfflineParaformerModelConfig {
    const char* model{};
};

struct SherpaOnnxOfflineNemoEncDecCtcModelConfig {
    const char* model{};
};

// Four pointers and three integers come to 44 bytes, rounded up to 48 for alignment. tdnn
// therefore lands at 48 + 48 = 96.
struct SherpaOnnxOfflineWhisperModelConfig {
    const char* encoder{};
    const char* decoder{};
    const char* language{};
    const char* task{};
    int32_t tail_paddings{};
    int32_t enable_token_timestamps{};
    // Fills bytes 40 to 43 of the record. One more 4-byte member here would fit in the tail
    // padding without moving anything, so the guards below would not notice it.
    int32_t enable_segment_timestamps{};
};

struct SherpaOnnxOfflineTdnnModelConfig {
    const char* model{};
};

// 8 + 8 + 4 bytes plus 4 of padding is 24, which carries the offline config from 160 to 184.
struct SherpaOnnxOfflineSenseVoiceModelConfig {
    const char* model{};
    const char* language{};
    int32_t use_itn{};
};

// Five pointers, 40 bytes: 184 + 40 = 224, where fire_red_asr begins. Leaving one out would shift
// every later model record by 8.
struct SherpaOnnxOfflineMoonshineModelConfig {
    const char* preprocessor{};
    const char* encoder{};
    const char* uncached_decoder{};
    const char* cached_decoder{};
    const char* merged_decoder{};
};

// Not interchangeable with the CTC record of the same family, which has a single model path and
// its own slot much later in the config.
struct SherpaOnnxOfflineFireRedAsrModelConfig {
    const char* encoder{};
    const char* decoder{};
};

struct SherpaOnnxOfflineDolphinModelConfig {
    const char* model{};
};

struct SherpaOnnxOfflineZipformerCtcModelConfig {
    const char* model{};
};

// 36 bytes of members round up to 40, taking the offline config from 256 to 296.
struct SherpaOnnxOfflineCanaryModelConfig {
    const char* encoder{};
    const char* decoder{};
    const char* src_lang{};
    const char* tgt_lang{};
    int32_t use_pnc{};
};

struct SherpaOnnxOfflineWenetCtcModelConfig {
    const char* model{};
};

struct SherpaOnnxOfflineOmnilingualAsrCtcModelConfig {
    const char* model{};
};

struct SherpaOnnxOfflineMedAsrCtcModelConfig {
    const char* model{};
};

// Members come to 88 bytes with padding, so the next record starts at 320 + 88 = 408. Pointers and
// numbers are interleaved, and regrouping them by type would break the layout.
struct SherpaOnnxOfflineFunAsrNanoModelConfig {
    const char* encoder_adaptor{};
    const char* llm{};
    const char* embedding{};
    const char* tokenizer{};
    const char* system_prompt{};
    const char* user_prompt{};
    // The four 4-byte members from here to seed fill 16 bytes exactly, so language follows at 64
    // within the record without padding.
    int32_t max_new_tokens{};
    float temperature{};
    float top_p{};
    int32_t seed{};
    const char* language{};
    // Padding again follows this lone integer: it sits at 72, and hotwords moves on to 80, or 400
    // counted from the start of the recognizer config.
    int32_t itn{};
    const char* hotwords{};
};

struct SherpaOnnxOfflineFireRedAsrCtcModelConfig {
    const char* model{};
};

struct SherpaOnnxOfflineQwen3AsrModelConfig {
    const char* conv_frontend{};
    const char* encoder{};
    const char* decoder{};
    const char* tokenizer{};
    // Follows four pointers, hence 32 within the record and 416 + 32 = 448 in the recognizer
    // config.
    int32_t max_total_len{};
    int32_t max_new_tokens{};
    float temperature{};
    float top_p{};
    // Ends at 52 within the record, and the next pointer needs a multiple of 8, so hotwords goes
    // to 56 (416 + 56 = 472).
    int32_t seed{};
    // 4 bytes of alignment padding follow seed; 2.0.3 has no member there.
    const char* hotwords{};
};

// Three pointers and two integers fill 32 bytes with no padding. As the last model record it ends
// at 480 + 32 = 512, where lm_config begins.
struct SherpaOnnxOfflineCohereTranscribeModelConfig {
    const char* encoder{};
    const char* decoder{};
    const char* language{};
    int32_t use_punct{};
    int32_t use_itn{};
};

// Holds a slot for every supported model family side by side, not a union. A caller fills the slot
// of the model in use and leaves the rest zeroed. The order is part of the binary interface: a new
// family has to go where the library has it, never where it reads best.
struct SherpaOnnxOfflineModelConfig {
    SherpaOnnxOfflineTransducerModelConfig transducer;
    SherpaOnnxOfflineParaformerModelConfig paraformer;
    SherpaOnnxOfflineNemoEncDecCtcModelConfig nemo_ctc;
    SherpaOnnxOfflineWhisperModelConfig whisper;
    SherpaOnnxOfflineTdnnModelConfig tdnn;
    // Shared settings start here, between the fifth model record and the later ones, at offset 104
    // of the recognizer config.
    const char* tokens{};
    int32_t num_threads{};
    // Comes before provider here but after it in SherpaOnnxOnlineModelConfig. Here it pairs with
    // num_threads in one 8-byte slot (112 and 116), so copying the streaming order would misplace
    // both fields.
    int32_t debug{};
    const char* provider{};
    const char* model_type{};
    const char* modeling_unit{};
    const char* bpe_vocab{};
    // A bare model path rather than a nested record; either form takes 8 bytes.
    const char* telespeech_ctc{};
    SherpaOnnxOfflineSenseVoiceModelConfig sense_voice;
    SherpaOnnxOfflineMoonshineModelConfig moonshine;
    SherpaOnnxOfflineFireRedAsrModelConfig fire_red_asr;
    SherpaOnnxOfflineDolphinModelConfig dolphin;
    SherpaOnnxOfflineZipformerCtcModelConfig zipformer_ctc;
    SherpaOnnxOfflineCanaryModelConfig canary;
    SherpaOnnxOfflineWenetCtcModelConfig wenet_ctc;
    SherpaOnnxOfflineOmnilingualAsrCtcModelConfig omnilingual;
    SherpaOnnxOfflineMedAsrCtcModelConfig medasr;
    SherpaOnnxOfflineFunAsrNanoModelConfig funasr_nano;
    SherpaOnnxOfflineFireRedAsrCtcModelConfig fire_red_asr_ctc;
    SherpaOnnxOfflineQwen3AsrModelConfig qwen3_asr;
    SherpaOnnxOfflineCohereTranscribeModelConfig cohere_transcribe;
};

struct SherpaOnnxOfflineLmConfig {
    const char* model{};
    // Followed by 4 bytes of padding, making the record 16 bytes and putting decoding_method at
    // 512 + 16 = 528.
    float scale{};
};

// The strings are plain pointers that this record does not own, so whatever holds the text must
// outlive the create call that reads it.
struct SherpaOnnxOfflineRecognizerConfig {
    SherpaOnnxFeatureConfig feat_config;
    SherpaOnnxOfflineModelConfig model_config;
    SherpaOnnxOfflineLmConfig lm_config;
    const char* decoding_method{};
    // A 4-byte member between two pointers: 536 to 539 is used, 540 to 543 is padding, and
    // hotwords_file starts at 544.
    int32_t max_active_paths{};
    const char* hotwords_file{};
    float hotwords_score{};
    const char* rule_fsts{};
    const char* rule_fars{};
    float blank_penalty{};
    SherpaOnnxHomophoneReplacerConfig hr;
    // Last here, whereas the streaming config has it before rule_fsts. Omitting it would leave our
    // record at 608 bytes, and the library would read 16 bytes past its end.
    SherpaOnnxCtcFstDecoderConfig ctc_fst_decoder_config;  // new in 2.0.3
};

// Allocated by the library; only the first member is ours to read. Never copy or allocate one.
struct SherpaOnnxOfflineRecognizerResult {
    // Lives in memory the library allocated with the result, so copy the text before destroying
    // the result. There is no default value because we never construct this record.
    const char* text;
};

// ---- streaming recognition ----

struct SherpaOnnxOnlineTransducerModelConfig {
    const char* encoder{};
    const char* decoder{};
    const char* joiner{};
};

// Two paths where the offline paraformer has one, so the two records cannot stand in for each
// other. 16 bytes: 32 + 16 = 48.
struct SherpaOnnxOnlineParaformerModelConfig {
    const char* encoder{};
    const char* decoder{};
};

struct SherpaOnnxOnlineZipformer2CtcModelConfig {
    const char* model{};
};

struct SherpaOnnxOnlineNemoCtcModelConfig {
    const char* model{};
};

struct SherpaOnnxOnlineToneCtcModelConfig {
    const char* model{};
};

// Laid out separately from the offline model config: fewer model slots, provider ahead of debug,
// and in-memory tokens. Do not carry field order over from one to the other.
struct SherpaOnnxOnlineModelConfig {
    SherpaOnnxOnlineTransducerModelConfig transducer;
    SherpaOnnxOnlineParaformerModelConfig paraformer;
    SherpaOnnxOnlineZipformer2CtcModelConfig zipformer2_ctc;
    const char* tokens{};
    // Alone in its 8-byte slot: it sits at 64 and provider skips to 72.
    int32_t num_threads{};
    const char* provider{};
    // Also padded to 8 bytes, from 80 to 87, because a pointer comes next.
    int32_t debug{};
    const char* model_type{};
    const char* modeling_unit{};
    const char* bpe_vocab{};
    const char* tokens_buf{};  // null: read `tokens` from the file
    // Length in bytes of tokens_buf; the pointer alone does not say where the data ends.
    int32_t tokens_buf_size{};
    SherpaOnnxOnlineNemoCtcModelConfig nemo_ctc;
    SherpaOnnxOnlineToneCtcModelConfig t_one_ctc;
};

// Unlike the offline config, this one carries endpoint rules and an in-memory form of the
// hotwords, and has no language model record.
struct SherpaOnnxOnlineRecognizerConfig {
    SherpaOnnxFeatureConfig feat_config;
    SherpaOnnxOnlineModelConfig model_config;
    const char* decoding_method{};
    int32_t max_active_paths{};
    // Shares an 8-byte slot with max_active_paths (152 and 156). Zero, the default, turns endpoint
    // detection off, so the three rules below then have no effect.
    int32_t enable_endpoint{};
    // Rules 1 and 2 both measure silence in seconds: the first applies even if nothing has been
    // recognized yet, the second only once some text has been.
    float rule1_min_trailing_silence{};
    float rule2_min_trailing_silence{};
    // Ends an utterance by length in seconds, even without silence. It lies at 168, and 4 bytes of
    // padding bring hotwords_file to 176.
    float rule3_min_utterance_length{};
    const char* hotwords_file{};
    float hotwords_score{};
    SherpaOnnxCtcFstDecoderConfig ctc_fst_decoder_config;
    const char* rule_fsts{};
    const char* rule_fars{};
    float blank_penalty{};
    const char* hotwords_buf{};  // null: read `hotwords_file`
    // Length in bytes of hotwords_buf.
    int32_t hotwords_buf_size{};
    SherpaOnnxHomophoneReplacerConfig hr;
};

// Allocated by the library; only the first member is ours to read. Never copy or allocate one.
struct SherpaOnnxOnlineRecognizerResult {
    // Owned by the result, like the offline text: copy it before destroying the result.
    const char* text;
};

// ---- speaker embeddings and diarization ----

struct SherpaOnnxSpeakerEmbeddingExtractorConfig {
    // 8 + 4 + 4 + 8 = 24 bytes with no padding. The same record is used alone to create an
    // extractor and nested in the diarization config.
    const char* model{};
    int32_t num_threads{};
    int32_t debug{};
    const char* provider{};
};

struct SherpaOnnxOfflineSpeakerSegmentationPyannoteModelConfig {
    const char* model{};
    // Takes bytes 8 to 11, and padding completes the 16-byte record. The following num_threads
    // sits at 16 with or without this field, so only the guard on the field itself describes it.
    float window_shift_ratio{};  // new in 2.0.3; 0 means the library's 0.1
};

// 16 bytes of model settings, two integers and a pointer: 32 in total, the offset of embedding in
// the diarization config.
struct SherpaOnnxOfflineSpeakerSegmentationModelConfig {
    SherpaOnnxOfflineSpeakerSegmentationPyannoteModelConfig pyannote;
    int32_t num_threads{};
    int32_t debug{};
    const char* provider{};
};

// Three 4-byte members, 12 bytes, aligned to 4. The next float can therefore follow directly at 56
// + 12 = 68.
struct SherpaOnnxFastClusteringConfig {
    int32_t num_clusters{};  // > 0 wins over threshold
    // Used when num_clusters is not positive, that is, when the number of speakers is unknown. A
    // larger value merges more readily and yields fewer speakers.
    float threshold{};
    int32_t compute_confidence{};  // new in 2.0.3
};

// Segmentation (32 bytes), embedding (24) and clustering (12) reach 68; the two floats end at 76
// and tail padding makes 80.
struct SherpaOnnxOfflineSpeakerDiarizationConfig {
    SherpaOnnxOfflineSpeakerSegmentationModelConfig segmentation;
    SherpaOnnxSpeakerEmbeddingExtractorConfig embedding;
    SherpaOnnxFastClusteringConfig clustering;
    // In seconds: stretches of speech shorter than this are dropped.
    float min_duration_on{};
    // In seconds: a pause shorter than this within one speaker's speech is bridged, so the two
    // parts become one segment.
    float min_duration_off{};
};

// One element of the array SortByStartTime returns; 16 bytes in 2.0.3 (the library allocates n x 16).
struct SherpaOnnxOfflineSpeakerDiarizationSegment {
    // Start and end are in seconds from the beginning of the samples given to Process.
    float start;
    float end;
    // A cluster number, not an identity: the same person may get another number in another run.
    int32_t speaker;
    float confidence;  // unnamed in the binary; reads -2.0 while compute_confidence is 0
};

// ---- functions ----

const char* SherpaOnnxGetVersionStr(void);
// Like the other two version queries, returns a string the caller must not free; no destroy
// function exists for it.
const char* SherpaOnnxGetGitSha1(void);
const char* SherpaOnnxGetOnnxruntimeVersionStr(void);

// Returns null on failure, so test the pointer before creating streams from it.
const SherpaOnnxOfflineRecognizer* SherpaOnnxCreateOfflineRecognizer(const SherpaOnnxOfflineRecognizerConfig* config);
void SherpaOnnxDestroyOfflineRecognizer(const SherpaOnnxOfflineRecognizer* recognizer);
// One stream carries one recording; the recognizer itself can serve many streams.
const SherpaOnnxOfflineStream* SherpaOnnxCreateOfflineStream(const SherpaOnnxOfflineRecognizer* recognizer);
// Samples are mono floats in the range -1 to 1, and n counts samples, not bytes. Pass the whole
// recording in a single call per stream.
void SherpaOnnxAcceptWaveformOffline(const SherpaOnnxOfflineStream* stream, int32_t sample_rate, const float* samples,
                                     int32_t n);
// Runs the recognition and leaves its outcome in the stream, which is why the result getter takes
// no recognizer.
void SherpaOnnxDecodeOfflineStream(const SherpaOnnxOfflineRecognizer* recognizer,
                                   const SherpaOnnxOfflineStream* stream);
// Call after decoding. The caller owns the returned record and gives it back through the matching
// destroy function.
const SherpaOnnxOfflineRecognizerResult* SherpaOnnxGetOfflineStreamResult(const SherpaOnnxOfflineStream* stream);
void SherpaOnnxDestroyOfflineRecognizerResult(const SherpaOnnxOfflineRecognizerResult* result);
void SherpaOnnxDestroyOfflineStream(const SherpaOnnxOfflineStream* stream);

const SherpaOnnxOnlineRecognizer* SherpaOnnxCreateOnlineRecognizer(const SherpaOnnxOnlineRecognizerConfig* config);
void SherpaOnnxDestroyOnlineRecognizer(const SherpaOnnxOnlineRecognizer* recognizer);
const SherpaOnnxOnlineStream* SherpaOnnxCreateOnlineStream(const SherpaOnnxOnlineRecognizer* recognizer);
// May be called repeatedly as audio arrives, unlike the offline version. Embedding streams are fed
// through it as well.
void SherpaOnnxOnlineStreamAcceptWaveform(const SherpaOnnxOnlineStream* stream, int32_t sample_rate,
                                          const float* samples, int32_t n);
// Nonzero while enough audio is buffered for another decoding step. Loop on this and decode, since
// one chunk of audio may allow several steps or none.
int32_t SherpaOnnxIsOnlineStreamReady(const SherpaOnnxOnlineRecognizer* recognizer,
                                      const SherpaOnnxOnlineStream* stream);
// Advances by one step; call it only when the stream is reported ready.
void SherpaOnnxDecodeOnlineStream(const SherpaOnnxOnlineRecognizer* recognizer, const SherpaOnnxOnlineStream* stream);
// Gives the text recognized so far in the current utterance, so it may change as more audio is
// decoded. Each returned record needs its own destroy call.
const SherpaOnnxOnlineRecognizerResult* SherpaOnnxGetOnlineStreamResult(const SherpaOnnxOnlineRecognizer* recognizer,
                                                                        const SherpaOnnxOnlineStream* stream);
void SherpaOnnxDestroyOnlineRecognizerResult(const SherpaOnnxOnlineRecognizerResult* result);
// Tells the stream that no more audio will come, so the remaining tail can be processed. Do not
// feed samples after it.
void SherpaOnnxOnlineStreamInputFinished(const SherpaOnnxOnlineStream* stream);
// Nonzero when one of the endpoint rules in the config has been met. Read the result before
// resetting, because the reset clears it.
int32_t SherpaOnnxOnlineStreamIsEndpoint(const SherpaOnnxOnlineRecognizer* recognizer,
                                         const SherpaOnnxOnlineStream* stream);
// Starts a new utterance on the same stream, so there is no need to create another one.
void SherpaOnnxOnlineStreamReset(const SherpaOnnxOnlineRecognizer* recognizer, const SherpaOnnxOnlineStream* stream);
void SherpaOnnxDestroyOnlineStream(const SherpaOnnxOnlineStream* stream);

const SherpaOnnxOfflineSpeakerDiarization* SherpaOnnxCreateOfflineSpeakerDiarization(
    const SherpaOnnxOfflineSpeakerDiarizationConfig* config);
// Process has no rate parameter, so audio must already be at this rate; at any other rate the
// segment times would be wrong.
int32_t SherpaOnnxOfflineSpeakerDiarizationGetSampleRate(const SherpaOnnxOfflineSpeakerDiarization* diarization);
const SherpaOnnxOfflineSpeakerDiarizationResult* SherpaOnnxOfflineSpeakerDiarizationProcess(
    const SherpaOnnxOfflineSpeakerDiarization* diarization, const float* samples, int32_t n);
// The only source of the length of the array that SortByStartTime returns, so ask for it before
// the result is destroyed.
int32_t SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments(
    const SherpaOnnxOfflineSpeakerDiarizationResult* result);
// Returns a new array, to be released with DestroySegment once for the whole array, not per
// element.
const SherpaOnnxOfflineSpeakerDiarizationSegment* SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime(
    const SherpaOnnxOfflineSpeakerDiarizationResult* result);
void SherpaOnnxOfflineSpeakerDiarizationDestroySegment(const SherpaOnnxOfflineSpeakerDiarizationSegment* segments);
void SherpaOnnxOfflineSpeakerDiarizationDestroyResult(const SherpaOnnxOfflineSpeakerDiarizationResult* result);
void SherpaOnnxDestroyOfflineSpeakerDiarization(const SherpaOnnxOfflineSpeakerDiarization* diarization);

const SherpaOnnxSpeakerEmbeddingExtractor* SherpaOnnxCreateSpeakerEmbeddingExtractor(
    const SherpaOnnxSpeakerEmbeddingExtractorConfig* config);
// Number of floats behind the pointer that ComputeEmbedding returns; the array itself carries no
// length.
int32_t SherpaOnnxSpeakerEmbeddingExtractorDim(const SherpaOnnxSpeakerEmbeddingExtractor* extractor);
// Returns an ordinary online stream, so it is released with SherpaOnnxDestroyOnlineStream.
const SherpaOnnxOnlineStream* SherpaOnnxSpeakerEmbeddingExtractorCreateStream(
    const SherpaOnnxSpeakerEmbeddingExtractor* extractor);
// Zero means the stream does not hold enough audio yet; check this before computing.
int32_t SherpaOnnxSpeakerEmbeddingExtractorIsReady(const SherpaOnnxSpeakerEmbeddingExtractor* extractor,
                                                   const SherpaOnnxOnlineStream* stream);
// The returned array belongs to the caller and goes back through DestroyEmbedding, not free or
// delete.
const float* SherpaOnnxSpeakerEmbeddingExtractorComputeEmbedding(const SherpaOnnxSpeakerEmbeddingExtractor* extractor,
                                                                 const SherpaOnnxOnlineStream* stream);
void SherpaOnnxSpeakerEmbeddingExtractorDestroyEmbedding(const float* embedding);
void SherpaOnnxDestroySpeakerEmbeddingExtractor(const SherpaOnnxSpeakerEmbeddingExtractor* extractor);

}  // extern "C"
// NOLINTEND(readability-identifier-naming)

// ---- layout guards: a mismatch here means the declarations no longer describe 2.0.3 ----

static_assert(sizeof(void*) == 8, "layouts were measured on x86-64");

// The size check complements the offsets: a member appended at the end moves no earlier offset but
// normally changes the total.
static_assert(sizeof(SherpaOnnxOfflineRecognizerConfig) == 624);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config) == 8);
// Nested offsets count from the start of the recognizer config, so each one includes the 8 bytes
// of feat_config.
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.paraformer) == 32);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.nemo_ctc) == 40);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.whisper) == 48);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.tdnn) == 96);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.tokens) == 104);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.num_threads) == 112);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.debug) == 116);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.provider) == 120);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.model_type) == 128);
// Also covers modeling_unit and bpe_vocab, which have no guard of their own: two pointers after
// model_type at 128 lead to 144 + 8 = 152. Swapping those two would go unnoticed, though, since
// both are the same size.
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.telespeech_ctc) == 152);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.sense_voice) == 160);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.moonshine) == 184);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.fire_red_asr) == 224);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.dolphin) == 240);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.zipformer_ctc) == 248);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.canary) == 256);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.wenet_ctc) == 296);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.omnilingual) == 304);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.medasr) == 312);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.funasr_nano) == 320);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.funasr_nano.hotwords) == 400);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.fire_red_asr_ctc) == 408);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.qwen3_asr) == 416);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.qwen3_asr.max_total_len) == 448);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.qwen3_asr.seed) == 464);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.qwen3_asr.hotwords) == 472);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config.cohere_transcribe) == 480);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, lm_config) == 512);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, decoding_method) == 528);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, max_active_paths) == 536);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, hotwords_file) == 544);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, hotwords_score) == 552);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, rule_fsts) == 560);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, rule_fars) == 568);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, blank_penalty) == 576);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, hr) == 584);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, ctc_fst_decoder_config) == 608);

// Less than half the offline size, mostly because there are far fewer model slots.
static_assert(sizeof(SherpaOnnxOnlineRecognizerConfig) == 272);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, model_config.paraformer) == 32);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, model_config.zipformer2_ctc) == 48);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, model_config.tokens) == 56);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, model_config.num_threads) == 64);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, model_config.provider) == 72);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, model_config.debug) == 80);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, model_config.model_type) == 88);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, model_config.tokens_buf) == 112);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, model_config.tokens_buf_size) == 120);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, model_config.nemo_ctc) == 128);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, model_config.t_one_ctc) == 136);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, decoding_method) == 144);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, max_active_paths) == 152);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, enable_endpoint) == 156);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, rule1_min_trailing_silence) == 160);
// rule2 is pinned indirectly: with rule1 at 160 and this one at 168, only 4-byte slot 164 is left.
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, rule3_min_utterance_length) == 168);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, hotwords_file) == 176);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, hotwords_score) == 184);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, ctc_fst_decoder_config) == 192);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, rule_fsts) == 208);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, rule_fars) == 216);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, blank_penalty) == 224);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, hotwords_buf) == 232);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, hotwords_buf_size) == 240);
static_assert(offsetof(SherpaOnnxOnlineRecognizerConfig, hr) == 248);

static_assert(sizeof(SherpaOnnxOfflineSpeakerDiarizationConfig) == 80);
// Needed because removing the field would leave every other offset and the total unchanged.
static_assert(offsetof(SherpaOnnxOfflineSpeakerDiarizationConfig, segmentation.pyannote.window_shift_ratio) == 8);
static_assert(offsetof(SherpaOnnxOfflineSpeakerDiarizationConfig, segmentation.num_threads) == 16);
static_assert(offsetof(SherpaOnnxOfflineSpeakerDiarizationConfig, segmentation.debug) == 20);
static_assert(offsetof(SherpaOnnxOfflineSpeakerDiarizationConfig, segmentation.provider) == 24);
static_assert(offsetof(SherpaOnnxOfflineSpeakerDiarizationConfig, embedding) == 32);
static_assert(offsetof(SherpaOnnxOfflineSpeakerDiarizationConfig, embedding.provider) == 48);
static_assert(offsetof(SherpaOnnxOfflineSpeakerDiarizationConfig, clustering.num_clusters) == 56);
static_assert(offsetof(SherpaOnnxOfflineSpeakerDiarizationConfig, clustering.threshold) == 60);
static_assert(offsetof(SherpaOnnxOfflineSpeakerDiarizationConfig, clustering.compute_confidence) == 64);
static_assert(offsetof(SherpaOnnxOfflineSpeakerDiarizationConfig, min_duration_on) == 68);
static_assert(offsetof(SherpaOnnxOfflineSpeakerDiarizationConfig, min_duration_off) == 72);

// The size is also the array stride: with any other value, every element after the first would be
// read from the wrong place.
static_assert(sizeof(SherpaOnnxOfflineSpeakerDiarizationSegment) == 16);
static_assert(offsetof(SherpaOnnxOfflineSpeakerDiarizationSegment, speaker) == 8);

static_assert(sizeof(SherpaOnnxSpeakerEmbeddingExtractorConfig) == 24);
static_assert(offsetof(SherpaOnnxSpeakerEmbeddingExtractorConfig, num_threads) == 8);
static_assert(offsetof(SherpaOnnxSpeakerEmbeddingExtractorConfig, debug) == 12);
static_assert(offsetof(SherpaOnnxSpeakerEmbeddingExtractorConfig, provider) == 16);

// Only the offset is checked, not the size, because the library's record may continue past the one
// member declared here.
static_assert(offsetof(SherpaOnnxOfflineRecognizerResult, text) == 0);
static_assert(offsetof(SherpaOnnxOnlineRecognizerResult, text) == 0);

namespace orlavinth::engines {

// The library version these declarations were measured against.
inline constexpr std::string_view k_sherpa_onnx_version = "2.0.3";

// What the loaded library reports (SherpaOnnxGetVersionStr), "" if it reports nothing. Any thread.
std::string sherpa_version();

// Fails unless the loaded library is the version the record layouts above were measured against:
// a different build may read our records at other offsets. Call once at start-up, before any create.
Result<void> check_sherpa_version();
// Compares the whole text, not a range: "2.0.3" passes, while "2.0.4" and the empty string fail.
// Taking the version as an argument lets the comparison run without asking the library.
Result<void> check_sherpa_version(std::string_view library_version);

}  // namespace orlavinth::engines
