/*
 * Records events and progress requests in memory, so that a test can inspect them later or wait
 * for them. One mutex in each object guards its state, and queries return copies that stay valid
 * while other threads go on. The two directions are separate: emit() and emit_to() only add to the
 * record, whereas raise() only calls listeners. The helpers ending in _locked expect the caller to
 * hold the mutex.
 */
#include "support/fake_app.hpp"

namespace orlavinth::test {

Result<void> RecordingEvents::emit(std::string_view name, const platform::Json& payload, platform::EventTarget target) {
    // Notified under the lock: a test that saw the event may destroy this object as soon as the lock is free.
    const std::lock_guard lock(m_mutex);
    // The time in `at` is taken here, under the lock, so times never run backwards along the
    // record.
    m_emitted.push_back({std::string(name), payload, target});
    m_changed.notify_all();
    return {};
}

Result<void> RecordingEvents::emit_to(std::string_view label, std::string_view name, const platform::Json& payload) {
    const std::lock_guard lock(m_mutex);
    // The target is all_windows here too; what tells this event from one of emit() is the label in
    // `window`.
    m_emitted.push_back({std::string(name), payload, platform::EventTarget::all_windows, std::string(label)});
    m_changed.notify_all();
    return {};
}

platform::ListenerId RecordingEvents::listen(std::string name, platform::EventHandler handler) {
    const std::lock_guard lock(m_mutex);
    // Ids start at 1 and are not reused, so a late unlisten() cannot remove a newer listener. As
    // the map is sorted by id, raise() calls listeners in the order they registered.
    const platform::ListenerId id = m_next++;
    m_listeners.emplace(id, std::make_pair(std::move(name), std::move(handler)));
    return id;
}

void RecordingEvents::unlisten(platform::ListenerId id) {
    const std::lock_guard lock(m_mutex);
    m_listeners.erase(id);
}

bool RecordingEvents::has_window(std::string_view label) const {
    const std::lock_guard lock(m_mutex);
    return m_windows.find(label) != m_windows.end();
}

void RecordingEvents::raise(const std::string& name, const std::string& payload_json) {
    std::vector<platform::EventHandler> handlers;
    {
        const std::lock_guard lock(m_mutex);
        // Works on copies: a listener removed by an earlier one in this round is still called, and
        // one added now waits for the next raise().
        handlers = handlers_locked(name);
    }
    // Outside the lock: a listener may emit or unlisten.
    for (const auto& handler : handlers) handler(payload_json);
}

void RecordingEvents::set_windows(std::set<std::string> labels) {
    const std::lock_guard lock(m_mutex);
    // Replaces the whole set, so "main" is gone unless listed. The elements are copied because
    // m_windows has another comparator type, which lets has_window() search by string_view.
    m_windows = {labels.begin(), labels.end()};
}

std::size_t RecordingEvents::listener_count(std::string_view name) const {
    const std::lock_guard lock(m_mutex);
    return handlers_locked(name).size();
}

std::vector<RecordingEvents::Emitted> RecordingEvents::emitted() const {
    const std::lock_guard lock(m_mutex);
    return m_emitted;
}

std::vector<RecordingEvents::Emitted> RecordingEvents::emitted(std::string_view name) const {
    const std::lock_guard lock(m_mutex);
    return emitted_locked(name);
}

std::vector<platform::Json> RecordingEvents::payloads(std::string_view name) const {
    std::vector<platform::Json> out;
    // Moving is fine, as emitted() returned copies and the record keeps its payloads.
    for (Emitted& e : emitted(name)) out.push_back(std::move(e.payload));
    return out;
}

std::size_t RecordingEvents::count(std::string_view name) const {
    return emitted(name).size();
}

std::vector<RecordingEvents::Emitted> RecordingEvents::wait_for(std::string_view name, std::size_t count) const {
    // Counts over the whole record, not from this call: with one such event recorded, a `count` of
    // 2 waits for one more. When the bound passes, the result is shorter than `count`, so callers
    // need to check its size.
    std::unique_lock lock(m_mutex);
    // Generous: on a machine with more busy threads than cores, language-model work slows down many times over.
    m_changed.wait_for(lock, std::chrono::minutes(5), [&] { return emitted_locked(name).size() >= count; });
    return emitted_locked(name);
}

void RecordingEvents::clear() {
    const std::lock_guard lock(m_mutex);
    // Listeners and windows stay as they are.
    m_emitted.clear();
}

std::vector<RecordingEvents::Emitted> RecordingEvents::emitted_locked(std::string_view name) const {
    std::vector<Emitted> out;
    for (const Emitted& e : m_emitted)
        if (e.name == name) out.push_back(e);
    return out;
}

std::vector<platform::EventHandler> RecordingEvents::handlers_locked(std::string_view name) const {
    std::vector<platform::EventHandler> out;
    for (const auto& [id, entry] : m_listeners)
        if (entry.first == name) out.push_back(entry.second);
    return out;
}

Result<void> RecordingTaskbar::set_progress(const platform::ProgressRequest& request) {
    const std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
    return {};
}

std::vector<platform::ProgressRequest> RecordingTaskbar::requests() const {
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

bool RecordingTaskbar::cleared() const {
    const std::lock_guard lock(m_mutex);
    // False before the first request, and also when the state is none but the value is not 0.
    return !m_requests.empty() && m_requests.back().state == platform::ProgressState::none &&
           m_requests.back().value == 0U;
}

}  // namespace orlavinth::test
