// The options of one transcription, read from the text parts of the upload form, and their mapping onto
// whisper.cpp's parameters. Absent parts keep the defaults: auto-detected language, temperature 0, greedy.
#pragma once

#include <whisper.h>

#include <map>
#include <optional>
#include <string>

#include "result.hpp"

namespace nolt {

class WhisperModel;

enum class Sampling { greedy, beam_search };
enum class ResponseMode { json, stream };

struct TranscribeOptions {
    ResponseMode response = ResponseMode::json;
    std::optional<std::string> language;
    bool translate = false;
    std::optional<std::string> prompt;
    std::optional<int> n_threads;
    std::optional<float> temperature;
    std::optional<int> max_text_ctx;
    bool word_timestamps = false;
    std::optional<int> max_segment_len;
    std::optional<Sampling> sampling;
    std::optional<int> best_of;
    std::optional<int> beam_size;
    std::optional<std::string> diarize_model;
    bool stable_timestamps = false;
    std::optional<std::string> vad_model;
};

// Text parts by name; a repeated part keeps its last value.
using FormFields = std::map<std::string, std::string>;

// Fails with invalid_request naming the part whose value has the wrong form.
Result<TranscribeOptions> parse_transcribe_options(const FormFields& fields);

// whisper_full_params with the strings they point into. Not copyable: the pointers would dangle.
class WhisperRunParams {
public:
    WhisperRunParams(const TranscribeOptions& options, const WhisperModel& model);
    WhisperRunParams(const WhisperRunParams&) = delete;
    WhisperRunParams& operator=(const WhisperRunParams&) = delete;

    whisper_full_params& get() { return m_params; }

private:
    whisper_full_params m_params{};
    std::string m_language;
    std::string m_prompt;
    std::string m_vad_model;
};

}  // namespace nolt
