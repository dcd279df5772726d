/*
 * Holds one release function per cache under a mutex and runs them in enum order on request, from
 * a copy, so the mutex is free while they run.
 */
#include "engines/model_caches.hpp"

#include <map>
#include <mutex>

namespace orlavinth::engines {
namespace {

std::mutex g_mutex;
std::map<Cache, std::function<void()>> g_caches;  // guarded by g_mutex; ordered by Cache

}  // namespace

void register_cache(Cache cache, std::function<void()> release) {
    const std::lock_guard lock(g_mutex);
    // Registering a cache again replaces its earlier release function.
    g_caches.insert_or_assign(cache, std::move(release));
}

void release_model_caches() {
    std::map<Cache, std::function<void()>> caches;
    {
        const std::lock_guard lock(g_mutex);
        caches = g_caches;
    }
    for (const auto& [cache, release] : caches) release();
}

}  // namespace orlavinth::engines
