// Transcribing a file with the sidecar: the options, the multipart request to /v1/audio/transcriptions, the
// sidecar's error answers, and the stream of events read while the answer arrives.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "base/error.hpp"
#include "base/http_client.hpp"
#include "sidecar_client/nolt_events.hpp"

namespace orlavinth::sidecar_client {

// The options of one transcription; every field but `path` may be absent, which means "not set".
struct TranscribeOptions {
    std::string path;
    std::optional<std::string> lang;
    std::optional<bool> verbose;  // accepted and never sent
    std::optional<std::int32_t> n_threads;
    std::optional<std::string> init_prompt;
    std::optional<float> temperature;
    std::optional<bool> translate;
    std::optional<std::int32_t> max_text_ctx;
    std::optional<bool> word_timestamps;
    std::optional<std::int32_t> max_sentence_len;
    std::optional<std::string> sampling_strategy;
    std::optional<std::int32_t> best_of;
    std::optional<std::int32_t> beam_size;
    std::optional<std::string> diarize_model;
    std::optional<bool> stable_timestamps;
    std::optional<std::string> vad_model;
};

// The form, parts in the order the sidecar documents: `file` and `stream` always, then each option only when
// set to something that means more than its default (true, a number above 0, a non-empty text).
http::Multipart transcribe_form(const TranscribeOptions& options);

// A complaint of the sidecar itself, passed on to the front end unchanged. Its text form is "[code] message".
struct NoltApiError {
    std::string code;
    std::string message;

    std::string text() const { return "[" + code + "] " + message; }
};

// The code of an `error` event or answer, "internal_error" when it has none.
std::string nolt_error_code(const std::optional<std::string>& code);
// Any other failure in the same shape: "internal_error" and the outermost message.
NoltApiError nolt_api_error_from(const Error& error);

struct TransferState;

// The events of one successful answer, read while they arrive. Move-only; belongs to one reader.
// Releasing it drops the connection when the answer is not complete, which the sidecar takes as an abort.
class NoltEventStream {
public:
    NoltEventStream(std::shared_ptr<TransferState> state, std::shared_ptr<std::atomic<bool>> abort,
                    std::thread transfer);
    ~NoltEventStream();
    NoltEventStream(NoltEventStream&&) noexcept;
    NoltEventStream& operator=(NoltEventStream&&) = delete;
    NoltEventStream(const NoltEventStream&) = delete;
    NoltEventStream& operator=(const NoltEventStream&) = delete;

    // Blocks until the next item; nullopt at the end of the body. A transport failure is one error item
    // ("error reading nolt stream chunk"), after which the body ends.
    std::optional<NoltItem> next();

private:
    std::shared_ptr<TransferState> m_state;
    std::shared_ptr<std::atomic<bool>> m_abort;
    std::thread m_transfer;
    NoltLineDecoder m_decoder;
    std::deque<NoltItem> m_items;
    bool m_ended = false;
};

// The stream, the sidecar's own error answer, or another failure ("failed to open audio file", "failed to send
// transcribe request to nolt: …", "nolt transcribe failed: <body>").
using TranscribeRequest = std::variant<NoltEventStream, NoltApiError, Error>;

// Sends the request and waits for the answer's status. The file is streamed, never read whole. Setting
// `abort` (from any thread) drops the connection within about a tenth of a second; the stream sets it
// itself when released. Blocks the calling thread.
TranscribeRequest nolt_transcribe_request(const http::Client& client, const std::string& base_url,
                                          const TranscribeOptions& options,
                                          std::shared_ptr<std::atomic<bool>> abort = nullptr);

}  // namespace orlavinth::sidecar_client
