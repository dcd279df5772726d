/*
 * Ties a shared atomic flag to a named event for the life of one object: the constructor starts
 * listening, the destructor stops.
 */
#include "platform/abort_on_event.hpp"

#include <utility>

namespace orlavinth::platform {

EventHandler raise_abort_flag(const AppHandle& /*app*/, AbortFlag flag) {
    // The closure holds its own share of the flag, so a call that arrives late still writes to
    // live memory.
    return [flag = std::move(flag)](const std::string&) { flag->store(true); };
}

// m_flag is declared before m_handler, so the flag exists by the time the listener is built from
// it.
AbortOnEvent::AbortOnEvent(const AppHandle& app, std::string event, const AbortListener& listener)
    : m_app(app), m_handler(listener(m_app, m_flag)) {
    m_id = m_app.events().listen(std::move(event), m_handler);
}

AbortOnEvent::~AbortOnEvent() {
    m_app.events().unlisten(m_id);
}

}  // namespace orlavinth::platform
