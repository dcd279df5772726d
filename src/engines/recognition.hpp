// The decoding steps over recognisers whose owners live elsewhere, each giving cleaned text.
// Thread: a blocking worker or the live streaming thread; never the event loop.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/error.hpp"
#include "engines/sherpa_handles.hpp"

namespace orlavinth::engines {

// One complete decode: one stream, one waveform call, one decode. A missing result is the empty text; more
// samples than the library can count fail (about 37 hours at 16 kHz). The recogniser stays alive.
Result<std::string> decode_offline_samples(const SherpaOfflineRecognizer& recognizer, int32_t sample_rate,
                                           std::span<const float> samples);

// The same decode without the clean-up (Qwen3-ASR only trims its text).
Result<std::string> decode_offline_raw(const SherpaOfflineRecognizer& recognizer, int32_t sample_rate,
                                       std::span<const float> samples);

// The live stream's current text, cleaned; "" when the library has none.
std::string online_result_text(const SherpaOnlineRecognizer& recognizer, const SherpaOnlineStream& stream);

// Decoding steps for as long as the stream is ready for one.
void decode_online_ready(const SherpaOnlineRecognizer& recognizer, const SherpaOnlineStream& stream);

// The library's result text as valid UTF-8 (invalid sequences become U+FFFD), before any clean-up.
std::string result_text(const SherpaOfflineRecognizerResult& result);

}  // namespace orlavinth::engines
