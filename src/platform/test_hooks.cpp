#include "platform/test_hooks.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orlavinth::platform {
namespace {

bool env_is_one(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && std::strcmp(v, "1") == 0;
}

const Json& object_args(const Invocation& inv) {
    static const Json empty = Json::object();
    const Json* args = std::get_if<Json>(&inv.payload);
    return args != nullptr && args->is_object() ? *args : empty;
}

void emit(const AppHandle& app, Invocation& inv) {
    const Json& args = object_args(inv);
    const auto target = args.value("target", "all") == "main" ? EventTarget::main_only : EventTarget::all_windows;
    auto sent = app.events().emit(args.value("event", ""), args.value("payload", Json()), target);
    if (sent)
        inv.reply.ok(nullptr);
    else
        inv.reply.error(sent.error().message());
}

void mark(Invocation& inv) {
    std::printf("MARK %s\n", object_args(inv).value("name", "").c_str());
    std::fflush(stdout);
    inv.reply.ok(nullptr);
}

}  // namespace

bool test_hooks_enabled() { return env_is_one("ORLAVINTH_TEST_HOOKS"); }

Plugin test_hooks_plugin() {
    return Plugin{"test-hooks", nullptr, [](const AppHandle& app, Invocation& inv) {
                      if (inv.command == "plugin:test-hooks|emit")
                          emit(app, inv);
                      else if (inv.command == "plugin:test-hooks|mark")
                          mark(inv);
                      else
                          return false;
                      return true;
                  }};
}

std::string startup_probe_script() {
    if (!env_is_one("ORLAVINTH_STARTUP_PROBE")) return {};
    return R"js(
if (window.__ORLAVINTH_WINDOW__.label === "main") {
  const call = (id, cmd, args) => new Promise((resolve) => {
    const onReply = (e) => { if (JSON.parse(e.detail).id === id) { removeEventListener("orlavinth:reply", onReply); resolve(); } };
    addEventListener("orlavinth:reply", onReply);
    dispatchEvent(new CustomEvent("orlavinth:invoke", {detail: JSON.stringify({id, cmd, args})}));
  });
  document.addEventListener("DOMContentLoaded", () =>
    call(-1, "get_build_features", {}).then(() => call(-2, "plugin:test-hooks|mark", {name: "first-invoke"})));
}
)js";
}

}  // namespace orlavinth::platform
