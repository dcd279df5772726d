// The process-wide model caches that `release_models` empties: each owner registers a release function.
// Released one after another, so no two cache locks are ever held at once. Any thread.
#pragma once

#include <functional>

namespace orlavinth::engines {

// The order release_models empties them in.
enum class Cache { live_recognizer, streaming_recognizer, local_translation };

void register_cache(Cache cache, std::function<void()> release);
void release_model_caches();

}  // namespace orlavinth::engines
