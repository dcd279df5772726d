// The options of a live session as the front end sends them, and what they become: clamped numbers and the
// engine path the session takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orlavinth::live {

// An audio endpoint as the front end names it: its position among the active endpoints, in decimal.
struct DeviceChoice {
    std::string id;
    std::string name;  // for log lines
};

// The arguments of `start_live_transcription`; absent means the key was missing or null.
struct LiveRequest {
    std::optional<DeviceChoice> device = {};         // the microphone
    std::optional<DeviceChoice> output_device = {};  // the render endpoint captured by loopback
    std::optional<std::string> lang = {};
    bool translate = false;
    std::optional<std::string> diarize_model = {};
    std::optional<std::string> init_prompt = {};
    std::optional<bool> skip_silence = {};
    std::optional<float> pass_window_sec = {};
    std::optional<std::uint64_t> update_interval_ms = {};
    std::optional<float> max_buffer_sec = {};
    std::optional<bool> live_transcribe = {};
    std::optional<std::string> session_tag = {};
    std::optional<std::string> live_engine = {};
    std::optional<std::string> live_variant = {};
    std::optional<std::string> compute_device = {};
    std::optional<std::string> streaming_engine = {};
    std::optional<std::string> streaming_variant = {};
    std::optional<std::string> vad_model = {};
    std::optional<bool> agreement = {};
};

// The request with defaults applied, numbers clamped and the path decided.
struct LiveOptions {
    bool skip_silence = true;
    float pass_window_sec = 2.5F;             // 1..8
    std::uint64_t update_interval_ms = 2000;  // 500..4000, then at most 1500 with the agreement pass
    float max_buffer_sec = 8.0F;              // 4..30
    bool live_transcribe = true;
    // In-process streaming: a streaming engine other than "whisper" is named.
    bool streaming = false;
    // In-process chunks: not streaming, and a chunk engine other than "whisper" is named.
    bool in_process_chunks = false;
    // The agreement pass was asked for on a path that has one (it still needs a single source).
    bool agreement = false;

    // Neither in-process path: chunks go to the sidecar.
    bool sidecar_chunks() const { return live_transcribe && !streaming && !in_process_chunks; }
};

LiveOptions normalize_options(const LiveRequest& request);

}  // namespace orlavinth::live
