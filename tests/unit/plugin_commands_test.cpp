/*
 * Tests how asynchronous plug-in commands divide their work between the calling thread and the
 * pool. One handler is held back by a promise, which lets the test tell an answer given during the
 * call from one given later; a second handler throws, to show how an exception reaches the caller.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/plugin_commands.hpp"
#include "support/invoke.hpp"

namespace orlavinth::platform {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::Invoker;

// An async plug-in command reads its arguments where the call arrives and runs only its handler on the pool.
TEST(PluginCommands, AsyncCommandsRefuseMalformedArgumentsAtOnceAndRunTheirHandlersOnThePool) {
    const std::thread::id caller = std::this_thread::get_id();
    auto released = std::make_shared<std::promise<void>>();
    std::shared_future<void> release = released->get_future().share();
    // The result lists the text, whether the handler ran off the calling thread, and the command,
    // plug-in and window names it was given. The wait has a limit, so a test that fails before the
    // release does not block the pool for good.
    auto probe = [caller, release](const Call& call, std::string text) -> Result<Json> {
        // Holds until the test has seen that the call returned unanswered.
        if (release.wait_for(30s) != std::future_status::ready) return Error("never released");
        return Json{text, std::this_thread::get_id() != caller, std::string(call.command), std::string(call.plugin),
                    std::string(call.window)};
    };
    auto throws = [](const Call&) -> Result<void> { throw std::runtime_error("boom"); };
    Invoker app{
        {.plugins = {plugin("probe", {command("echo", Kind::async).args(required<std::string>("text")).run(probe),
                                      command("throws", Kind::async).run(throws)})}}};

    struct Case {
        Payload args;
        std::string error;
    };
    const Case refused[] = {
        {Json::object(), "invalid args `text` for command `echo`: command echo missing required key text"},
        {Json{{"text", 5}}, "invalid args `text` for command `echo`: invalid type: integer `5`, expected a string"},
        {Payload(std::vector<unsigned char>{1}),
         "invalid args `text` for command `echo`: command echo expected a value for key text but the IPC call used a "
         "bytes payload"},
    };
    for (const Case& c : refused) {
        // The promise is still unset here, so a call that reached the handler would stay pending.
        // An answer that is ready at once must come from the argument check.
        std::future<Answer> answer = app.start("plugin:probe|echo", c.args);
        ASSERT_EQ(answer.wait_for(0s), std::future_status::ready) << c.error;
        EXPECT_EQ(answer.get().value, Json(c.error));
    }

    std::future<Answer> echoed = app.start("plugin:probe|echo", Json{{"text", "hi"}}, "pip");
    // If the handler ran on the calling thread, start would block until the 30 seconds were over
    // and the future would then be ready. A timeout shows that the call returned first.
    EXPECT_EQ(echoed.wait_for(0s), std::future_status::timeout) << "the handler waits on the pool";
    released->set_value();
    const Answer answer = Invoker::wait(echoed);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, (Json{"hi", true, "echo", "probe", "pip"}));

    EXPECT_EQ(app.call("plugin:probe|throws").value, Json("unexpected failure: boom"));
}

}  // namespace
}  // namespace orlavinth::platform
