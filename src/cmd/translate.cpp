/*
 * Offers two ways to translate: a list of texts with a local model, or a single text through an
 * online provider. Both handlers only forward to the llm module. Building the command table also
 * registers the translator cache, so commands() has an effect beyond its return value.
 */
#include "cmd/translate.hpp"

#include <utility>

#include "llm/local_translation.hpp"
#include "llm/online_translation.hpp"

namespace orlavinth::cmd::translate {
namespace {

Result<std::vector<std::string>> translate_local(const Call&, const std::vector<std::string>& texts,
                                                 const std::string& target, const std::string& model_id) {
    return llm::translate_local(texts, target, model_id);
}

Result<std::string> translate_text(const Call&, TranslateReq req) {
    // Filled by position: text, from, to, provider. A request without a provider arrives as an
    // empty string, so the llm module sees one case instead of two.
    return llm::translate_text(llm::OnlineTranslationRequest{std::move(req.text), std::move(req.from),
                                                             std::move(req.to), req.provider.value_or("")});
}

}  // namespace

std::vector<CommandEntry> commands() {
    // Registered with the table, so `release_models` empties the slot whenever it was filled.
    llm::register_translator_cache();
    return {
        command("translate_local", Kind::async)
            .args(required<std::vector<std::string>>("texts"), required<std::string>("target"),
                  required<std::string>("modelId"))
            .run(translate_local),
        command("translate_text", Kind::async).args(required<TranslateReq>("req")).run(translate_text),
    };
}

}  // namespace orlavinth::cmd::translate
