// Translating segments on the machine with a catalogue model. The model last used stays loaded between calls
// (one process-wide slot) and is loaded again only when a call asks for a model at another path or its file was
// replaced (another size or modification time); release_models empties the slot. Each segment gets a fresh context, so
// no segment sees another's text.
#pragma once

#include <string>
#include <vector>

#include "base/error.hpp"

namespace orlavinth::llm {

// One translation per text, in order; a text that is empty or white space only comes back "" without any model
// work. The first failing segment fails the whole call. Queued behind other language-model work; blocks until
// done: a command's task, never the event loop.
Result<std::vector<std::string>> translate_local(const std::vector<std::string>& texts, const std::string& target,
                                                 const std::string& model_id);

// Registers the slot with release_models. Called once when the commands are built.
void register_translator_cache();

// How many times a translation model has been loaded in this process, for tests.
int translator_loads();

}  // namespace orlavinth::llm
