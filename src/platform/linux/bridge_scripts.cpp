/*
 * Produces the scripts that link a page to the host: a relay for calls and answers, the window's
 * identity and the delivery of an event.
 */
#include "platform/linux/bridge_scripts.hpp"

#include "platform/js_literal.hpp"

namespace orlavinth::platform::gtk {

// When posting fails, the relay answers in the host's place with the message's own id, or null if
// the message does not parse.
const char* bridge_relay_script() {
    return R"js((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orlavinth;
  if (!handler) return;
  const answer = (text) => window.dispatchEvent(new CustomEvent("orlavinth:reply", { detail: text }));
  window.addEventListener("orlavinth:invoke", (event) => {
    const message = event.detail;
    if (typeof message !== "string") return;
    handler.postMessage(message).then(answer, (error) => {
      let id = null;
      try { id = JSON.parse(message).id; } catch (_) {}
      answer(JSON.stringify({ id, ok: false, error: String(error && error.message || error) }));
    });
  });
})();)js";
}

// A second run in the same page would throw, because the property cannot be redefined.
std::string window_identity_script(const std::string& label) {
    return "Object.defineProperty(window, \"__ORLAVINTH_WINDOW__\", {value: Object.freeze({label: " +
           to_js_string_literal(label) + "}), writable: false, configurable: false});";
}

// Inserted as it stands, so message_literal must already be a script expression, such as a result
// of to_js_string_literal.
std::string event_delivery_script(const std::string& message_literal) {
    return "window.dispatchEvent(new CustomEvent(\"orlavinth:event\", {detail: " + message_literal + "}));";
}

}  // namespace orlavinth::platform::gtk
