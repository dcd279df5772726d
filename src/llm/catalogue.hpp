// The fixed catalogue of GGUF language models: six chat models for summaries and one translation model. Says
// where a model comes from, where it lives (the `llm` folder of the models folder) and whether it is there.
// Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace orlavinth::llm {

struct LanguageModelEntry {
    std::string_view id;
    std::string_view name;
    std::string_view file;  // the name in the `llm` folder
    std::string_view owner;
    std::string_view repository;
    std::string_view size_label;
    std::string_view note;
    bool recommended = false;
};

// One row of list_summary_models; keys in this order.
struct SummaryModelInfo {
    std::string id;
    std::string name;
    std::string size_label;
    std::string note;
    bool rec = false;
    bool downloaded = false;
    bool is_translation = false;
};

const std::vector<LanguageModelEntry>& catalogue();

// The row whose id equals `id` byte for byte.
std::optional<LanguageModelEntry> find_summary_model(std::string_view id);

// An id that begins with "hy-mt" names a translation model.
bool is_translation_model(std::string_view id);

// The hub origin (a setting) followed by "/<owner>/<repository>/resolve/main/<file>".
std::string download_url(const LanguageModelEntry& entry);

// <models>/llm; not created.
Result<std::filesystem::path> llm_models_dir();

// Every row in catalogue order; a file larger than 1,000,000 bytes counts as downloaded, a partial one never.
Result<std::vector<SummaryModelInfo>> list_summary_models();

// The model file of a catalogue id, which must exist; its size is not looked at.
Result<std::filesystem::path> resolve_summary_model_path(std::string_view id);

std::string unknown_model_text(std::string_view id);

}  // namespace orlavinth::llm
