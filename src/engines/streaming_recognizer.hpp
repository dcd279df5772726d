// The streaming (online) transducer recogniser of live mode: its record, its builder and the shared owner the
// live streaming path keeps in its cache.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "engines/c_texts.hpp"
#include "engines/sherpa_handles.hpp"
#include "engines/sherpa_onnx.hpp"

namespace orlavinth::engines {

struct StreamingModel {
    std::filesystem::path encoder;
    std::filesystem::path decoder;
    std::filesystem::path joiner;
    std::filesystem::path tokens;
    std::string provider;
};

using OnlineConfig = SherpaConfig<SherpaOnnxOnlineRecognizerConfig>;

// The complete record: the four files, 2 threads, greedy search, endpoint rules 2.4 s / 1.2 s / 20 s, the two
// buffer members null, every other text "" and every other number 0.
OnlineConfig streaming_config(const StreamingModel& model);

nlohmann::json to_json(const StreamingModel& model);
Result<StreamingModel> streaming_model_from_json(const nlohmann::json& json);

// A streaming recogniser shared by the live cache and the sessions that use it; the last owner destroys it.
// Each session feeds its own stream; calls are serialised per recogniser, so a decode thread that outlives its
// session cannot run beside the next one. Virtual so that live tests can stand in a recogniser that fails.
// Any thread.
class StreamingRecognizer {
public:
    explicit StreamingRecognizer(SherpaOnlineRecognizer recognizer) : m_recognizer(std::move(recognizer)) {}
    virtual ~StreamingRecognizer() = default;
    StreamingRecognizer(const StreamingRecognizer&) = delete;
    StreamingRecognizer& operator=(const StreamingRecognizer&) = delete;
    StreamingRecognizer(StreamingRecognizer&&) = delete;
    StreamingRecognizer& operator=(StreamingRecognizer&&) = delete;

    // A stream of this recogniser; destroy it before the recogniser (hold the shared owner while it lives).
    virtual Result<SherpaOnlineStream> create_stream() const;
    // Feeds samples and decodes as far as the stream is ready.
    virtual Result<void> accept_and_decode(const SherpaOnlineStream& stream, int32_t sample_rate,
                                           std::span<const float> samples) const;
    // The cleaned text of the current utterance.
    virtual std::string text(const SherpaOnlineStream& stream) const;
    virtual bool is_endpoint(const SherpaOnlineStream& stream) const;
    virtual void reset(const SherpaOnlineStream& stream) const;
    // No more audio will come: decodes what is left.
    virtual void finish(const SherpaOnlineStream& stream) const;

private:
    mutable std::mutex m_mutex;
    SherpaOnlineRecognizer m_recognizer;
};

// The model in an already resolved folder: "{label} model folder not found: {folder}. Please download the model
// first.", then "encoder*", "decoder*" and "joiner*.onnx" (int8 preferred), then "{label} tokens.txt not found at
// {path}".
Result<StreamingModel> resolve_streaming_model(const std::filesystem::path& folder, std::string_view provider,
                                               std::string_view label);

// The recogniser of an already resolved model folder (refused when the library is another version). `label` names the
// model in messages ("streaming zipformer"). Runs the validation child on the folder's first use. Blocks: a blocking
// worker only.
Result<std::shared_ptr<StreamingRecognizer>> build_streaming_recognizer(const std::filesystem::path& folder,
                                                                        std::string_view provider,
                                                                        std::string_view label);

}  // namespace orlavinth::engines
