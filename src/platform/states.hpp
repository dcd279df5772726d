// Managed states: one shared instance per type, registered once and reached by every command.
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace orlavinth::platform {

class StateRegistry {
public:
    // Registers the instance of T; a second registration of the same type is ignored. Any thread.
    template <typename T>
    void manage(std::shared_ptr<T> state) {
        const std::lock_guard lock(m_mutex);
        m_states.try_emplace(std::type_index(typeid(T)), std::move(state));
    }

    // The registered instance of T, or null. Any thread.
    template <typename T>
    std::shared_ptr<T> get() const {
        const std::lock_guard lock(m_mutex);
        const auto it = m_states.find(std::type_index(typeid(T)));
        return it == m_states.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_states;
};

}  // namespace orlavinth::platform
