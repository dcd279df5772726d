// The main thread's policy for calls that arrive while another call is being handled (from inside a wait of
// it that keeps the event loop serving): queued and handled in order afterwards, and work that must not run
// under a call (a window going away, the end of the loop) deferred until the calls are done.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/call_queue.hpp"

namespace orlavinth::platform {
namespace {

using ::testing::ElementsAre;

Invocation call(std::string command) {
    return Invocation{std::move(command), Json::object(), "main", Reply()};
}

class CallQueueTest : public ::testing::Test {
protected:
    // What a command does while it is being handled, as if from inside its wait; by command name.
    std::map<std::string, std::function<void()>> m_during;
    std::vector<std::string> m_log;
    CallQueue m_queue{[this](Invocation inv) {
        m_log.push_back("begin " + inv.command);
        if (const auto it = m_during.find(inv.command); it != m_during.end()) it->second();
        m_log.push_back("end " + inv.command);
    }};
};

TEST_F(CallQueueTest, CallsArrivingDuringACallRunAfterItInOrderAndDeferredWorkAfterThem) {
    m_during["select"] = [this] {
        m_queue.deliver(call("probe"));
        m_queue.when_idle([this] { m_log.push_back("close window"); });
        m_queue.deliver(call("exit"));
        m_queue.when_idle([this] { m_log.push_back("quit"); });
        EXPECT_TRUE(m_queue.handling());
    };
    // A queued call that itself defers work: that work joins the end of the line.
    m_during["exit"] = [this] { m_queue.when_idle([this] { m_log.push_back("after exit"); }); };
    m_queue.deliver(call("select"));
    EXPECT_THAT(m_log, ElementsAre("begin select", "end select", "begin probe", "end probe", "begin exit", "end exit",
                                   "close window", "quit", "after exit"));
    EXPECT_FALSE(m_queue.handling());
}

TEST_F(CallQueueTest, WhileIdleCallsAndDeferredWorkRunAtOnce) {
    m_queue.when_idle([this] { m_log.push_back("quit"); });
    m_queue.deliver(call("a"));
    // Deferred work that delivers a call has it handled then and there.
    m_during["a"] = [this] { m_queue.when_idle([this] { m_queue.deliver(call("b")); }); };
    m_queue.deliver(call("a"));
    EXPECT_THAT(m_log, ElementsAre("quit", "begin a", "end a", "begin a", "end a", "begin b", "end b"));
}

}  // namespace
}  // namespace orlavinth::platform
