/*
 * Holds the table of downloadable language models and answers questions about it: lookup by id,
 * download address, place on disk and presence. The other functions read the same immutable table,
 * and the file checks look at the disk anew on each call, so no state has to be kept in step with
 * downloads.
 */
#include "llm/catalogue.hpp"

#include <system_error>

#include <fmt/core.h>

#include "app_env/paths.hpp"
#include "app_env/settings.hpp"

namespace orlavinth::llm {
namespace {

namespace fs = std::filesystem;

// The comparison is strict, so a file of exactly this size does not count as downloaded.
constexpr std::uintmax_t k_downloaded_above = 1'000'000;

}  // namespace

const std::vector<LanguageModelEntry>& catalogue() {
    // Built on the first call and kept until the program ends. The views in the rows point to
    // string literals, so copies of a row stay valid too.
    static const std::vector<LanguageModelEntry> rows = {
        {"qwen3-0.6b-q8", "Qwen3 0.6B Q8", "Qwen3-0.6B-Q8_0.gguf", "unsloth", "Qwen3-0.6B-GGUF", "680 MB",
         "Fastest \u00b7 light summaries", false},
        {"qwen3-1.7b-q4km", "Qwen3 1.7B Q4_K_M", "Qwen3-1.7B-Q4_K_M.gguf", "unsloth", "Qwen3-1.7B-GGUF", "1.10 GB",
         "Balanced", false},
        {"qwen3-4b-q4km", "Qwen3 4B Q4_K_M", "Qwen3-4B-Q4_K_M.gguf", "unsloth", "Qwen3-4B-GGUF", "2.60 GB",
         "Best quality", true},
        {"phi-3.5-mini-q4km", "Phi-3.5 Mini Q4_K_M", "Phi-3.5-mini-instruct-Q4_K_M.gguf", "bartowski",
         "Phi-3.5-mini-instruct-GGUF", "2.18 GB", "Strong reasoning", false},
        {"phi-4-mini-q4km", "Phi-4 Mini Q4_K_M", "Phi-4-mini-instruct-Q4_K_M.gguf", "unsloth",
         "Phi-4-mini-instruct-GGUF", "2.5 GB", "Newest Phi \u00b7 strong reasoning", false},
        {"llama-3.2-3b-q4km", "Llama 3.2 3B Q4_K_M", "Llama-3.2-3B-Instruct-Q4_K_M.gguf", "unsloth",
         "Llama-3.2-3B-Instruct-GGUF", "2.0 GB", "Balanced all-rounder", false},
        {"hy-mt1.5-1.8b", "Hunyuan-MT 1.5 1.8B", "HY-MT1.5-1.8B-Q4_K_M.gguf", "tencent", "HY-MT1.5-1.8B-GGUF",
         "1.13 GB", "Offline translation \u00b7 33 languages", false},
    };
    return rows;
}

std::optional<LanguageModelEntry> find_summary_model(std::string_view id) {
    for (const LanguageModelEntry& row : catalogue()) {
        if (row.id == id) return row;
    }
    return std::nullopt;
}

// Tests the prefix alone, without a lookup, so an id that is not in the catalogue can pass as
// well.
bool is_translation_model(std::string_view id) {
    return id.starts_with("hy-mt");
}

std::string download_url(const LanguageModelEntry& entry) {
    // Read per call so that tests can point the hub at a local fake.
    return fmt::format("{}/{}/{}/resolve/main/{}", app_env::read_setting("ORLAVINTH_MODEL_HUB_ORIGIN"), entry.owner,
                       entry.repository, entry.file);
}

Result<fs::path> llm_models_dir() {
    fs::path models = ORL_TRY(app_env::models_folder_path());
    return models / "llm";
}

Result<std::vector<SummaryModelInfo>> list_summary_models() {
    const fs::path folder = ORL_TRY(llm_models_dir());
    std::vector<SummaryModelInfo> out;
    for (const LanguageModelEntry& row : catalogue()) {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(folder / row.file, ec);
        // The error has to be tested before the size: on failure file_size returns the largest
        // possible value, which would make a missing file look downloaded.
        out.push_back({std::string(row.id), std::string(row.name), std::string(row.size_label), std::string(row.note),
                       row.recommended, !ec && size > k_downloaded_above, is_translation_model(row.id)});
    }
    return out;
}

// The id is checked before the folder, so an unknown id gets its own message even when the models
// folder cannot be determined.
Result<fs::path> resolve_summary_model_path(std::string_view id) {
    const std::optional<LanguageModelEntry> entry = find_summary_model(id);
    if (!entry) return Error(unknown_model_text(id));
    fs::path file = ORL_TRY(llm_models_dir()) / entry->file;
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // A status that cannot be read gives the same message as a missing file.
    if (ec || status.type() == fs::file_type::not_found) {
        return Error(fmt::format("Summary model '{}' is not downloaded. Download it in Settings \u2192 AI.", id));
    }
    return file;
}

std::string unknown_model_text(std::string_view id) {
    return fmt::format("Unknown summary model '{}'", id);
}

}  // namespace orlavinth::llm
