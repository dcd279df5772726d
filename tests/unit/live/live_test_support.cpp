/*
 * Drives a session loop in lockstep with a test and stands in for its transcription service. A
 * test thread releases ticks that the loop's wait consumes, while requests take queued answers in
 * arrival order, after any hold has ended. Each of the two classes guards its state with its own
 * mutex and signals changes through one condition variable. The environment built at the end
 * routes the loop's clock, waits, folder and requests to these objects.
 */
#include "live_test_support.hpp"

#include "audio/wav.hpp"

namespace orlavinth::test {

using namespace std::chrono_literals;

bool Ticker::tick() {
    std::unique_lock lock(m_mutex);
    // Both conditions below are needed: the loop is usually already waiting, so m_waiting alone
    // would pass before the tick was taken. From 0 consumed the target is 1; the loop takes the
    // tick, works, and its next wait raises m_waiting again.
    const std::uint64_t target = m_consumed + 1;
    ++m_released;
    m_changed.notify_all();
    return m_changed.wait_for(lock, 20s, [&] { return m_ended || (m_consumed >= target && m_waiting > 0); });
}

bool Ticker::wait_for_stop(const OneShotSignal& stop) {
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    m_changed.notify_all();
    while (true) {
        // Checked before the stop, so a tick already released is consumed even if the stop has
        // fired.
        if (m_released > m_consumed) {
            ++m_consumed;
            --m_waiting;
            return false;
        }
        // tick() needs the mutex to release a tick, so it must not be held while sleeping on the
        // stop signal.
        lock.unlock();
        const bool fired = stop.wait_for(2ms);
        lock.lock();
        if (fired) {
            --m_waiting;
            return true;
        }
        // The stop and the ticks have separate signals, so the loop alternates short waits on
        // each.
        m_changed.wait_for(lock, 2ms);
    }
}

void Ticker::ended() {
    const std::lock_guard lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
}

void ScriptedSidecar::push(SidecarAnswer answer) {
    const std::lock_guard lock(m_mutex);
    m_answers.push_back(std::move(answer));
}

std::vector<ScriptedSidecar::Seen> ScriptedSidecar::seen() const {
    const std::lock_guard lock(m_mutex);
    return m_seen;
}

bool ScriptedSidecar::wait_for_requests(std::size_t count) {
    std::unique_lock lock(m_mutex);
    // Requests are recorded before they are held, so this can return while their answers are still
    // blocked.
    return m_changed.wait_for(lock, 20s, [&] { return m_seen.size() >= count; });
}

std::size_t ScriptedSidecar::aborted() const {
    const std::lock_guard lock(m_mutex);
    return m_aborted;
}

void ScriptedSidecar::hold() {
    const std::lock_guard lock(m_mutex);
    m_held = true;
}

void ScriptedSidecar::release() {
    {
        const std::lock_guard lock(m_mutex);
        m_held = false;
    }
    m_changed.notify_all();
}

Result<void> ScriptedSidecar::answer(const sidecar_client::TranscribeOptions& options, const live::ItemSink& sink,
                                     const std::shared_ptr<std::atomic<bool>>& abort) {
    Seen seen{options, {}, 0, 0};
    // Read on arrival, so later changes to the file don't alter the record. If it cannot be
    // opened, the request is still recorded, with no samples and zero rate and channels.
    if (Result<audio::WavReader> reader = audio::WavReader::open(options.path)) {
        seen.sample_rate = reader->spec().sample_rate;
        seen.channels = reader->spec().channels;
        if (auto samples = reader->read_normalized()) seen.samples = std::move(samples).value();
    }
    SidecarAnswer answer;
    {
        std::unique_lock lock(m_mutex);
        m_seen.push_back(std::move(seen));
        m_changed.notify_all();
        // A dropped transfer ends the answer as the real one does, with a read error; the answer stays queued.
        const auto aborted = [&abort] { return abort && abort->load(); };
        // Setting the abort flag notifies nobody, hence the 2 ms polling.
        while (!m_changed.wait_for(lock, 2ms, [&] { return !m_held || aborted(); })) {
        }
        // Still held means the abort ended the wait. Once released, the request is answered even
        // if its flag is set.
        if (m_held) {
            ++m_aborted;
            m_changed.notify_all();
            // The sink is called without the mutex, so it may call back into this object.
            lock.unlock();
            sink(Error("error reading nolt stream chunk"));
            return {};
        }
        // With nothing queued, the default answer succeeds without sending an item.
        if (!m_answers.empty()) {
            answer = std::move(m_answers.front());
            m_answers.pop_front();
        }
    }
    // A refusal is returned as the result and none of the answer's items reach the sink.
    if (answer.refused) return Error(*answer.refused);
    for (const auto& item : answer.items) sink(item);
    return {};
}

std::shared_ptr<live::Environment> test_environment(const std::filesystem::path& folder,
                                                    std::shared_ptr<std::atomic<std::int64_t>> now_ns,
                                                    std::shared_ptr<Ticker> ticker,
                                                    std::shared_ptr<ScriptedSidecar> sidecar) {
    auto env = std::make_shared<live::Environment>(live::Environment::standard());
    env->now = [now_ns] { return live::SessionClock::time_point(std::chrono::nanoseconds(now_ns->load())); };
    // The requested duration is ignored; only a tick or the stop ends the wait.
    env->wait_for_stop = [ticker](const OneShotSignal& stop, std::chrono::milliseconds) {
        return ticker->wait_for_stop(stop);
    };
    env->temp_folder = [folder] { return folder; };
    env->sidecar = [sidecar](sidecar_client::NoltState&) -> std::optional<live::SidecarAddress> {
        if (!sidecar) return std::nullopt;
        return live::SidecarAddress{http::Client(), "http://127.0.0.1:9"};
    };
    // Dereferences the sidecar, so it must not be called when the address lookup above gave
    // nullopt.
    env->transcribe = [sidecar](const live::SidecarAddress&, const sidecar_client::TranscribeOptions& options,
                                const live::ItemSink& sink, const std::shared_ptr<std::atomic<bool>>& abort) {
        return sidecar->answer(options, sink, abort);
    };
    return env;
}

sidecar_client::NoltItem segment(double start, double end, std::string text, std::optional<std::int32_t> speaker) {
    return sidecar_client::NoltEvent(sidecar_client::SegmentEvent{start, end, std::move(text), speaker});
}

}  // namespace orlavinth::test
