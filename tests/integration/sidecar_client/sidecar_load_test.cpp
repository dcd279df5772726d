// Loading a model: the three sends and their pauses, answers that fail at once, the CPU fall-back in a new
// sidecar, the skip test, and a sidecar that has died on its own.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "sidecar_client/nolt_load.hpp"
#include "sidecar_client/sidecar_state.hpp"
#include "sidecar_fixtures.hpp"

namespace orlavinth::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Stands in for real sleeping: it notes each pause asked for and returns at once, so retries cost
// no time and their lengths can be compared. The sleeper points back to this object, which must
// outlive it.
struct Pauses {
    std::vector<std::chrono::milliseconds> taken;
    sidecar_client::Sleeper sleeper() {
        return [this](std::chrono::milliseconds pause) { taken.push_back(pause); };
    }
};

std::vector<std::string> lines_starting(const FakeSidecar& fake, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& line : fake.log()) {
        if (line.starts_with(prefix)) out.push_back(line);
    }
    return out;
}

TEST(SidecarLoad, RetriesASendThreeTimesWhileTheSidecarRunsThenReportsItsStderr) {
    FakeSidecar fake(json{{"mode", "closed_port"}, {"stderr", "E no device\n"}});
    auto process = fake.spawn();
    ASSERT_TRUE(process.ok()) << process.error().chain();
    // Stderr arrives separately from the ready line, so wait until it has been captured; otherwise
    // the load could fail before there is any text to report.
    ASSERT_TRUE(eventually([&] { return (*process)->captured_stderr() == "E no device"; }));
    Pauses pauses;
    const Result<void> loaded = sidecar_client::nolt_load_model(**process, "/m/a.bin", 0,
                                                                sidecar_client::GpuUse::as_requested, pauses.sleeper());
    ASSERT_FALSE(loaded.ok());
    // Three attempts have two gaps: 1 s after the first failure and 2 s after the second. Nothing
    // follows the third, since no attempt is left to wait for.
    EXPECT_EQ(pauses.taken, (std::vector<std::chrono::milliseconds>{1000ms, 2000ms}));
    // The chain is read from the outside in: the sidecar's stderr, then the count of attempts,
    // then the transport error of a send. The port differs on each run, so the last text is
    // compared only up to it.
    const Error& outer = loaded.error();
    EXPECT_EQ(outer.message(), "nolt stderr: E no device");
    ASSERT_NE(outer.cause(), nullptr);
    EXPECT_EQ(outer.cause()->message(), "failed to send load_model request to nolt after 3 attempts");
    ASSERT_NE(outer.cause()->cause(), nullptr);
    EXPECT_TRUE(outer.cause()->cause()->message().starts_with("error sending request for url (http://127.0.0.1:"))
        << outer.chain();
}

TEST(SidecarLoad, StopsRetryingWhenTheSidecarHasDied) {
    FakeSidecar fake(json{{"mode", "exit"}, {"stderr", "E out of memory\n"}});
    auto process = fake.spawn();
    ASSERT_TRUE(process.ok()) << process.error().chain();
    // In this mode the spawn succeeds and the child then ends. The load must start only after the
    // client can see that, or it might still count as a running sidecar and be retried.
    ASSERT_TRUE(eventually([&] { return !(*process)->is_running(); }));
    Pauses pauses;
    const Result<void> loaded = sidecar_client::nolt_load_model(**process, "/m/a.bin", std::nullopt,
                                                                sidecar_client::GpuUse::as_requested, pauses.sleeper());
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().message(), "nolt process died during model loading\n\nnolt stderr: E out of memory");
    // No pause was asked for, so the death was noticed before the first wait between attempts.
    EXPECT_TRUE(pauses.taken.empty());
}

TEST(SidecarLoad, AnErrorAnswerFailsAtOnceWithItsBody) {
    // Any HTTP answer, even a refusal, shows that the request arrived, so sending it again is
    // pointless. The body is passed on unparsed, and an empty one leaves the message ending in its
    // colon and space.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"error":{"code":"model_not_found","message":"Model file not found: /m/a.bin"}})",
         R"(nolt load_model failed: {"error":{"code":"model_not_found","message":"Model file not found: /m/a.bin"}})"},
        {"", "nolt load_model failed: "},
    };
    for (const auto& [body, message] : cases) {
        FakeSidecar fake(json{{"load", {{"status", 404}, {"body", body}}}});
        auto process = fake.spawn();
        ASSERT_TRUE(process.ok()) << process.error().chain();
        Pauses pauses;
        const Result<void> loaded = sidecar_client::nolt_load_model(
            **process, "/m/a.bin", 0, sidecar_client::GpuUse::as_requested, pauses.sleeper());
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error().message(), message);
        EXPECT_EQ(lines_starting(fake, "load ").size(), 1U);
        EXPECT_TRUE(pauses.taken.empty());
    }
}

// Gives each test an empty sidecar state. The dependencies from `deps_for` point to the fake and
// to `m_pauses`, so the fake must live as long as they are used.
class SidecarStateTest : public ::testing::Test {
protected:
    sidecar_client::SidecarDeps deps_for(const FakeSidecar& fake) { return {fake.starter(), m_pauses.sleeper()}; }

    sidecar_client::NoltState m_state;
    Pauses m_pauses;
};

TEST_F(SidecarStateTest, AFailedLoadFallsBackToTheCpuInANewSidecarAndIsRememberedAsAsked) {
    // This script refuses a load unless it carries `no_gpu`, so the first attempt fails and the
    // one on the CPU works.
    FakeSidecar fake(json{{"load", {{"cpu_only", true}}}});
    const auto deps = deps_for(fake);

    auto reply = sidecar_client::load_model(m_state, "/m/base.bin", 0, deps);
    ASSERT_TRUE(reply.ok()) << reply.error().chain();
    EXPECT_EQ(*reply, "gpu_fallback");
    const auto starts = lines_starting(fake, "start ");
    ASSERT_EQ(starts.size(), 2U);
    // The pid starts after the 10 characters of "start pid=", and `stol` stops at the space behind
    // the digits. The first sidecar must already be reaped here: the fall-back replaces it and
    // does not run beside it.
    EXPECT_TRUE(process_gone(static_cast<pid_t>(std::stol(starts[0].substr(10)))));
    // The second request still names GPU 0 and only adds `no_gpu`.
    EXPECT_EQ(lines_starting(fake, "load "), (std::vector<std::string>{
                                                 R"(load {"path":"/m/base.bin","gpu_device":0})",
                                                 R"(load {"path":"/m/base.bin","gpu_device":0,"no_gpu":true})",
                                             }));
    {
        // The braces release the state before the next load, which has to lock it itself.
        auto data = m_state.lock();
        EXPECT_EQ(data->model_path, "/m/base.bin");
        // GPU 0 is remembered although the model now runs on the CPU. The skip test compares
        // requests, so storing the outcome instead would make every repeat of this request load
        // again.
        EXPECT_EQ(data->gpu_device, 0);
    }

    // The same request again is skipped: nothing reaches the sidecar and the path comes back.
    reply = sidecar_client::load_model(m_state, "/m/base.bin", 0, deps);
    ASSERT_TRUE(reply.ok());
    // A skipped load answers with the path even though the running sidecar is the one from the
    // fall-back; "gpu_fallback" is told only by the load that caused it.
    EXPECT_EQ(*reply, "/m/base.bin");
    EXPECT_EQ(lines_starting(fake, "load ").size(), 2U);

    // Another GPU choice (none) is a full load, which falls back again.
    reply = sidecar_client::load_model(m_state, "/m/base.bin", std::nullopt, deps);
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(*reply, "gpu_fallback");
    // Two starts became three, not four: the new request first goes to the sidecar already
    // running, and only its fall-back starts another.
    EXPECT_EQ(lines_starting(fake, "start ").size(), 3U);
}

TEST_F(SidecarStateTest, ASidecarThatDiedIsReplacedByTheNextLoad) {
    FakeSidecar fake;
    const auto deps = deps_for(fake);
    ASSERT_TRUE(sidecar_client::load_model(m_state, "/m/base.bin", 0, deps).ok());
    pid_t first = 0;
    {
        auto data = m_state.lock();
        first = data->process->pid();
    }
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    // A killed child may look alive for a moment. Loading before the client sees it dead could
    // take the skip path, as the path and GPU are the same as before.
    ASSERT_TRUE(eventually([&] { return !m_state.lock()->process->is_running(); }));

    // This request matches the remembered one, so only the dead process can make it a full load.
    // The two equal log lines below show that the model was sent again to the new sidecar.
    auto reply = sidecar_client::load_model(m_state, "/m/base.bin", 0, deps);
    ASSERT_TRUE(reply.ok()) << reply.error().chain();
    EXPECT_EQ(*reply, "/m/base.bin");
    EXPECT_EQ(lines_starting(fake, "start ").size(), 2U);
    EXPECT_EQ(lines_starting(fake, "load "),
              (std::vector<std::string>(2, R"(load {"path":"/m/base.bin","gpu_device":0})")));
    EXPECT_NE(m_state.lock()->process->pid(), first);
}

TEST_F(SidecarStateTest, StartFailuresAreReportedWithTheirOwnTexts) {
    // No sidecar can start: the start error itself, and nothing remembered.
    const sidecar_client::SidecarDeps none{
        [] { return Result<std::unique_ptr<sidecar_client::NoltProcess>>(Error("nolt binary not found")); },
        m_pauses.sleeper()};
    auto reply = sidecar_client::load_model(m_state, "/m/a.bin", 0, none);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().message(), "nolt binary not found");
    // A failed first start leaves the state empty, which the second half of this test relies on.
    EXPECT_EQ(m_state.lock()->process, nullptr);

    // The first start works, the load fails, the second start does not.
    FakeSidecar fake(json{{"load", {{"status", 500}, {"body", "broken"}}}});
    int starts = 0;
    // The counter lets the first call spawn the fake and fails each later one. The load is refused
    // with 500, the fall-back asks for a second sidecar, and that request gets the error.
    const sidecar_client::SidecarDeps once{[&]() -> Result<std::unique_ptr<sidecar_client::NoltProcess>> {
                                               if (starts++ == 0) return fake.spawn();
                                               return Error("nolt binary not found");
                                           },
                                           m_pauses.sleeper()};
    reply = sidecar_client::load_model(m_state, "/m/a.bin", 0, once);
    ASSERT_FALSE(reply.ok());
    // The outer message differs from the one for a failed first start, so a reader can tell that a
    // sidecar had been running before.
    EXPECT_EQ(reply.error().message(), "failed to respawn nolt");
    auto data = m_state.lock();
    EXPECT_EQ(data->process, nullptr);
    EXPECT_FALSE(data->model_path.has_value());
    EXPECT_FALSE(data->gpu_device.has_value());
}

TEST_F(SidecarStateTest, BothLoadsFailingLeaveANewSidecarWithoutAModel) {
    FakeSidecar fake(json{{"load", {{"status", 422}, {"body", "corrupt"}}}});
    // Starts the sidecar ahead of the load, so `load_model` meets one that runs but has no model.
    ASSERT_TRUE(sidecar_client::start_api_server(m_state, fake.starter()).ok());
    auto reply = sidecar_client::load_model(m_state, "/m/a.bin", std::nullopt, deps_for(fake));
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().message(), "nolt load_model failed: corrupt");
    auto data = m_state.lock();
    // After both refusals the sidecar of the fall-back is kept, ready for another load, but no
    // path is stored. With a path stored, the same request would be skipped although nothing is
    // loaded.
    ASSERT_NE(data->process, nullptr);
    EXPECT_TRUE(data->process->is_running());
    EXPECT_FALSE(data->model_path.has_value());
}

TEST_F(SidecarStateTest, TheApiServerCommandsStartOneSidecarAndStopIt) {
    FakeSidecar fake;
    EXPECT_EQ(sidecar_client::api_base_url(m_state), std::nullopt);
    auto url = sidecar_client::start_api_server(m_state, fake.starter());
    ASSERT_TRUE(url.ok()) << url.error().chain();
    // Starting again hands back the address of the running sidecar; the single start line below
    // proves that no second child was made.
    EXPECT_EQ(sidecar_client::start_api_server(m_state, fake.starter()).value(), *url);
    EXPECT_EQ(sidecar_client::api_base_url(m_state), *url);
    EXPECT_EQ(lines_starting(fake, "start ").size(), 1U);

    const pid_t pid = m_state.lock()->process->pid();
    // The result tells whether there was a sidecar to stop, so the second call gives false and
    // does not fail. The child has been reaped by the time the first call returns.
    EXPECT_TRUE(sidecar_client::stop_api_server(m_state));
    EXPECT_TRUE(process_gone(pid));
    EXPECT_FALSE(sidecar_client::stop_api_server(m_state));
    EXPECT_EQ(sidecar_client::api_base_url(m_state), std::nullopt);
}

TEST_F(SidecarStateTest, ReleaseModelsForgetsTheModelWithOrWithoutASidecar) {
    FakeSidecar fake;
    ASSERT_TRUE(sidecar_client::load_model(m_state, "/m/a.bin", 1, deps_for(fake)).ok());
    const pid_t pid = m_state.lock()->process->pid();
    EXPECT_TRUE(sidecar_client::release_models(m_state));
    EXPECT_TRUE(process_gone(pid));

    {
        // Builds by hand a state that remembers a model but has no process. Release then answers
        // false, as nothing was stopped, yet must still forget both values.
        auto data = m_state.lock();
        data->model_path = "/m/a.bin";
        data->gpu_device = 1;
    }
    EXPECT_FALSE(sidecar_client::release_models(m_state));
    auto data = m_state.lock();
    EXPECT_FALSE(data->model_path.has_value());
    EXPECT_FALSE(data->gpu_device.has_value());
}

// Pids of every sidecar the fake has started so far.
std::vector<pid_t> started_pids(const FakeSidecar& fake) {
    std::vector<pid_t> pids;
    for (const auto& line : lines_starting(fake, "start pid="))
        pids.push_back(static_cast<pid_t>(std::stol(line.substr(10))));
    return pids;
}

template <typename T>
bool answered(const std::future<T>& future) {
    // Gives up after 10 s so that a deadlock shows as a failed test. The future must come from
    // `std::launch::async`: a deferred one never becomes ready by waiting.
    return future.wait_for(10s) == std::future_status::ready;
}

TEST_F(SidecarStateTest, ReleaseDuringASlowLoadCancelsItAtOnceAndALaterLoadWorks) {
    FakeSidecar fake(json{{"load", {{"hang", true}}}});
    const auto deps = deps_for(fake);
    auto load =
        std::async(std::launch::async, [&] { return sidecar_client::load_model(m_state, "/m/a.bin", 0, deps); });
    // Once the fake has logged the request, the load is truly in progress and will not end by
    // itself. Looking earlier could find the state before its loading phase.
    ASSERT_TRUE(fake.wait_for_log("load "));

    // Neither a look at the state, nor the address, nor a release waits for the load.
    auto phase = std::async(std::launch::async, [&] { return m_state.lock()->phase; });
    const bool phase_answered = answered(phase);
    auto url = std::async(std::launch::async, [&] { return sidecar_client::api_base_url(m_state); });
    const bool url_answered = answered(url);
    auto release = std::async(std::launch::async, [&] { return sidecar_client::release_models(m_state); });
    const bool released = answered(release);
    // The results are only noted until this point. A future from `std::async` waits for its thread
    // when destroyed, so an assertion that returned earlier would hang in that destructor.
    if (!phase_answered || !url_answered || !released) {
        // Stuck behind the load: end every sidecar (and any respawn) so the test fails instead of hanging.
        fake.configure(json{{"mode", "exit"}});
        // The script has to change before the kill: a respawn after it then ends at once and does
        // not hang in its turn.
        for (const pid_t pid : started_pids(fake)) ::kill(pid, SIGKILL);
    }
    ASSERT_TRUE(phase_answered);
    ASSERT_TRUE(url_answered);
    ASSERT_TRUE(released);
    EXPECT_EQ(phase.get(), sidecar_client::SidecarPhase::loading);
    EXPECT_TRUE(url.get().has_value());
    EXPECT_TRUE(release.get());

    const Result<std::string> cancelled = load.get();
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error().message(), "model load cancelled: the sidecar was stopped");
    // A cancelled load must not be taken for a failed one, which would bring up a second sidecar
    // for the CPU. One start line shows that it was not.
    ASSERT_EQ(started_pids(fake).size(), 1U);
    EXPECT_TRUE(process_gone(started_pids(fake)[0]));
    {
        auto data = m_state.lock();
        EXPECT_EQ(data->phase, sidecar_client::SidecarPhase::stopped);
        EXPECT_EQ(data->process, nullptr);
        EXPECT_FALSE(data->model_path.has_value());
    }
    EXPECT_EQ(sidecar_client::api_base_url(m_state), std::nullopt);

    // No process is held now, so the next load starts a new fake, which finds this empty script
    // and answers normally.
    fake.configure(json::object());
    // The cancelled load stored no path, so the same request runs in full, and the cancellation
    // must not stick to the new sidecar.
    const Result<std::string> reply = sidecar_client::load_model(m_state, "/m/a.bin", 0, deps);
    ASSERT_TRUE(reply.ok()) << reply.error().chain();
    EXPECT_EQ(*reply, "/m/a.bin");
    auto data = m_state.lock();
    EXPECT_EQ(data->phase, sidecar_client::SidecarPhase::ready);
    ASSERT_NE(data->process, nullptr);
    EXPECT_TRUE(data->process->is_running());
}

TEST_F(SidecarStateTest, StopDuringASlowLoadEndsItAndLeavesNoSidecar) {
    FakeSidecar fake(json{{"load", {{"hang", true}}}});
    const auto deps = deps_for(fake);
    auto load =
        std::async(std::launch::async, [&] { return sidecar_client::load_model(m_state, "/m/a.bin", 0, deps); });
    ASSERT_TRUE(fake.wait_for_log("load "));
    // Same path as a release in mid-load, but through the command that stops the server; it too
    // must return while the load is still waiting for its answer.
    auto stop = std::async(std::launch::async, [&] { return sidecar_client::stop_api_server(m_state); });
    const bool stopped = answered(stop);
    if (!stopped) {
        fake.configure(json{{"mode", "exit"}});
        for (const pid_t pid : started_pids(fake)) ::kill(pid, SIGKILL);
    }
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stop.get());
    // `get` also waits for the loading thread to finish, so the phase and the count of starts read
    // below are final.
    EXPECT_FALSE(load.get().ok());
    EXPECT_EQ(m_state.lock()->phase, sidecar_client::SidecarPhase::stopped);
    EXPECT_EQ(lines_starting(fake, "start ").size(), 1U);  // no CPU fall-back after a stop
}

}  // namespace
}  // namespace orlavinth::test
