/*
 * Computes one voice embedding per entry the engine returns for a diarized recording. The handler
 * copies the caller's spans into the engine's type, then gives run_engine_use_case a step that
 * resolves the model, a job that does the computing and a callback that logs count and time. The
 * result is turned into JSON last.
 */
#include "cmd/voice_cmd.hpp"

#include <filesystem>
#include <string>

#include <fmt/core.h>

#include "base/logging.hpp"
#include "cmd/f32_json.hpp"
#include "engines/diarization.hpp"
#include "engines/engine_job.hpp"
#include "engines/speaker_embeddings.hpp"

namespace orlavinth::cmd::voice_cmd {
namespace {

namespace fs = std::filesystem;

constexpr const char* k_target = "orlavinth::cmd::voice_cmd";

Json embeddings_json(const std::vector<engines::SpeakerEmbedding>& embeddings) {
    Json out = Json::array();
    for (const engines::SpeakerEmbedding& e : embeddings) {
        // A fresh array for each speaker, because it is moved into the row below. Each 32-bit
        // value is converted by f32_json.
        Json vector = Json::array();
        for (const float v : e.embedding) vector.push_back(f32_json(v));
        out.push_back({{"speaker", e.speaker}, {"embedding", std::move(vector)}});
    }
    return out;
}

Result<Json> speaker_embeddings(const Call&, std::string wav_path, const std::vector<SpeakerSpan>& spans,
                                const std::string& embedding_model, const std::optional<std::string>&) {
    std::vector<engines::SpeakerSpan> engine_spans;
    engine_spans.reserve(spans.size());
    // Filled by position: start and end have the same type, so swapping them would still compile
    // and give reversed spans.
    for (const SpeakerSpan& s : spans) engine_spans.push_back({s.start, s.end, s.speaker});

    // The job owns its audio path and spans, moved into the lambda, while the resolver borrows the
    // model name. An error here returns before any JSON is built.
    std::vector<engines::SpeakerEmbedding> embeddings = ORL_TRY(engines::run_engine_use_case(
        [&](const fs::path& models_folder) { return engines::resolve_embedding_model(models_folder, embedding_model); },
        engines::no_line,
        [audio = fs::path(std::move(wav_path)), job_spans = std::move(engine_spans)](const fs::path& model_path) {
            return engines::compute_speaker_embeddings(audio, model_path, "cpu", job_spans);
        },
        "Speaker embedding task failed",
        [](const std::vector<engines::SpeakerEmbedding>& found, double seconds) {
            logging::info(k_target, fmt::format("Voice embeddings: {} speaker(s) in {:.2f}s", found.size(), seconds));
        }));
    return embeddings_json(embeddings);
}

}  // namespace

std::vector<CommandEntry> commands() {
    return {
        command("speaker_embeddings", Kind::async)
            .args(required<std::string>("wavPath"), required<std::vector<SpeakerSpan>>("spans"),
                  required<std::string>("embeddingModel"), optional<std::string>("device"))
            .run(speaker_embeddings),
    };
}

}  // namespace orlavinth::cmd::voice_cmd
