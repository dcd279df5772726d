// The PulseAudio backend of the device layer. Capture endpoints are the sources that are not monitors, render
// endpoints the sinks, captured through their monitor source. Each query opens its own short connection and
// runs it on the calling thread; snapshot() answers the device list from a single one.
#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/audio_devices.hpp"
#include "platform/linux/pulse_handles.hpp"
#include "platform/linux/pulse_input_stream.hpp"
#include "platform/linux/pulse_properties.hpp"

namespace orlavinth::platform::audio {
namespace pulse {
namespace {

// A local server answers in milliseconds; this only keeps a wedged one from hanging the caller. It covers the
// whole query, connection included: the device list is asked for on the main thread.
constexpr std::chrono::seconds k_query_limit{2};

// One source or sink, copied out of PulseAudio's info structure, whose strings last only as long
// as the callback that receives it.
struct Device {
    DeviceFacts facts;
    std::uint32_t index = 0;
    pa_sample_spec spec{};
    // Set for sources alone; a sink keeps false.
    bool is_monitor = false;
};

// The server's state as one query saw it. A default the server did not name stays an empty string.
struct Snapshot {
    std::string default_source;
    std::string default_sink;
    std::vector<Device> sources;  // monitors included
    std::vector<Device> sinks;
};

// A missing list and a missing key both give an empty string, so callers need no null checks.
std::string prop(const pa_proplist* props, const char* key) {
    const char* v = props != nullptr ? pa_proplist_gets(props, key) : nullptr;
    return v != nullptr ? v : "";
}

// Works for pa_source_info and pa_sink_info alike, since the fields read here have the same names
// in both. What only one of them has, such as monitor_of_sink, is left to the caller.
template <typename Info>
Device device_from(const Info& info, Direction direction) {
    Device d;
    d.index = info.index;
    d.spec = info.sample_spec;
    d.facts.direction = direction;
    d.facts.name = info.name != nullptr ? info.name : "";
    d.facts.description = info.description != nullptr ? info.description : "";
    d.facts.form_factor = prop(info.proplist, PA_PROP_DEVICE_FORM_FACTOR);
    d.facts.bus = prop(info.proplist, PA_PROP_DEVICE_BUS);
    d.facts.device_class = prop(info.proplist, PA_PROP_DEVICE_CLASS);
    d.facts.product_name = prop(info.proplist, PA_PROP_DEVICE_PRODUCT_NAME);
    // A device without ports has no active one; the port facts then keep their initial values.
    if (info.active_port != nullptr) {
        d.facts.port_type = info.active_port->type;
        d.facts.port_name = info.active_port->name != nullptr ? info.active_port->name : "";
    }
    return d;
}

// One connection driven on the calling thread until each answer is in or the time limit passes.
class Session {
public:
    // Returns only once the context is ready, so request() can be called straight away. An early
    // return destroys the half-built session and with it the handles made so far.
    static Result<Session> connect() {
        Session s;
        // The clock starts before connecting and is never reset: if connecting takes 300 ms, all
        // later requests together have 1.7 s left.
        s.m_deadline = std::chrono::steady_clock::now() + k_query_limit;
        s.m_loop.reset(pa_mainloop_new());
        if (!s.m_loop) return Error(errors::backend_specific("cannot create the main loop"));
        ProplistPtr props = client_proplist();
        s.m_context.reset(pa_context_new_with_proplist(pa_mainloop_get_api(s.m_loop.get()), nullptr, props.get()));
        if (!s.m_context) return Error(errors::backend_specific("cannot create the context"));
        // NOAUTOSPAWN makes a missing server an error instead of starting one just to answer a
        // query.
        if (pa_context_connect(s.m_context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return Error(errors::backend_specific(pa_strerror(pa_context_errno(s.m_context.get()))));
        }
        // The lambda holds the raw handle, which is all it needs; a failed context is noticed by
        // run_until() itself.
        pa_context* context = s.m_context.get();
        if (Result<void> r = s.run_until([context] { return pa_context_get_state(context) == PA_CONTEXT_READY; }); !r) {
            return std::move(r).error();
        }
        // Moving the session moves the owning pointers, not the loop or the context, so the link
        // between those two stays valid.
        return s;
    }

    // Runs one request to its end; `start` issues it with the given callback data.
    template <typename Start>
    Result<void> request(Start start) {
        // Owning the operation releases our reference on each way out, the timeout included.
        OperationPtr op(start(m_context.get()));
        // A null operation means the request was never sent, so there is nothing to wait for.
        if (!op) return Error(errors::backend_specific(pa_strerror(pa_context_errno(m_context.get()))));
        pa_operation* raw = op.get();
        return run_until([raw] { return pa_operation_get_state(raw) != PA_OPERATION_RUNNING; });
    }

private:
    Session() = default;

    // Turns the main loop by hand until `done` holds. The PulseAudio callbacks run inside the
    // dispatch step, on this thread, so they can write to the caller's locals without a lock.
    template <typename Done>
    Result<void> run_until(Done done) {
        // The condition is tested before the context and the clock, so an answer that has arrived
        // counts even if the time ran out meanwhile.
        while (!done()) {
            // Once the context has failed or ended no answer can come, so waiting for the deadline
            // would be pointless.
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context.get()))) {
                return Error(errors::backend_specific(pa_strerror(pa_context_errno(m_context.get()))));
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(m_deadline - std::chrono::steady_clock::now());
            // This also keeps a negative timeout from reaching prepare, where it would mean
            // waiting without limit.
            if (left.count() <= 0) return Error(errors::backend_specific("Timeout"));
            // One turn of the loop, in the order libpulse demands: prepare, poll, dispatch. The
            // timeout is in microseconds; the full 2 s is 2,000,000, which fits an int.
            if (pa_mainloop_prepare(m_loop.get(), static_cast<int>(left.count())) < 0 ||
                pa_mainloop_poll(m_loop.get()) < 0 || pa_mainloop_dispatch(m_loop.get()) < 0) {
                return Error(errors::backend_specific("the main loop failed"));
            }
        }
        return {};
    }

    MainloopPtr m_loop;  // outlives the context (members go in reverse order)
    ContextPtr m_context;
    std::chrono::steady_clock::time_point m_deadline;
};

// Sends three requests one after another over a single session: server info, sources, sinks. The
// first failure drops what was gathered, so a caller gets no half-filled snapshot.
Result<Snapshot> take_snapshot() {
    Session session = ORL_TRY(Session::connect());
    Snapshot snap;

    Result<void> r = session.request([&snap](pa_context* c) {
        return pa_context_get_server_info(
            c,
            [](pa_context*, const pa_server_info* info, void* userdata) {
                auto* s = static_cast<Snapshot*>(userdata);
                // The info is null when the server could not answer; both default names then stay
                // empty.
                if (info == nullptr) return;
                s->default_source = info->default_source_name != nullptr ? info->default_source_name : "";
                s->default_sink = info->default_sink_name != nullptr ? info->default_sink_name : "";
            },
            &snap);
    });
    if (!r) return std::move(r).error();

    r = session.request([&snap](pa_context* c) {
        return pa_context_get_source_info_list(
            c,
            [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                // The callback runs once per device and once more with eol set to close the list;
                // that last call carries no device.
                if (eol != 0 || info == nullptr) return;
                Device d = device_from(*info, Direction::capture);
                // A source that monitors no sink has PA_INVALID_INDEX here; anything else is the
                // index of the sink it listens to.
                d.is_monitor = info->monitor_of_sink != PA_INVALID_INDEX;
                static_cast<Snapshot*>(userdata)->sources.push_back(std::move(d));
            },
            &snap);
    });
    if (!r) return std::move(r).error();

    r = session.request([&snap](pa_context* c) {
        return pa_context_get_sink_info_list(
            c,
            [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
                if (eol != 0 || info == nullptr) return;
                static_cast<Snapshot*>(userdata)->sinks.push_back(device_from(*info, Direction::render));
            },
            &snap);
    });
    if (!r) return std::move(r).error();

    // Sorting by the server's index gives a fixed order that does not depend on how the answers
    // came in.
    const auto by_index = [](const Device& a, const Device& b) { return a.index < b.index; };
    std::sort(snap.sources.begin(), snap.sources.end(), by_index);
    std::sort(snap.sinks.begin(), snap.sinks.end(), by_index);
    return snap;
}

// The device name becomes the endpoint's key, which find() and open_input_stream() later use to
// reach the same device.
Endpoint endpoint_of(const Device& d) {
    return Endpoint{d.facts.direction, d.facts.name, endpoint_properties(d.facts)};
}

// The result points into `list`, so it holds only while that vector lives unchanged. Names are
// compared exactly; no match gives null.
const Device* find(const std::vector<Device>& list, const std::string& name) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const Device& d) { return d.facts.name == name; });
    return it == list.end() ? nullptr : &*it;
}

std::optional<Endpoint> default_of(const Snapshot& snap, Direction direction) {
    // Each direction has its own list and default name, so a source cannot be returned as the
    // render default.
    const Device* d =
        direction == Direction::capture ? find(snap.sources, snap.default_source) : find(snap.sinks, snap.default_sink);
    // A monitor as the default source is the system's fall-back, not a capture endpoint.
    if (d == nullptr || d->is_monitor) return std::nullopt;
    return endpoint_of(*d);
}

// Capture endpoints come first, then render endpoints, each group in index order. Monitors are
// left out because their sink already stands for them.
std::vector<Endpoint> active_of(const Snapshot& snap) {
    std::vector<Endpoint> out;
    for (const Device& d : snap.sources)
        if (!d.is_monitor) out.push_back(endpoint_of(d));
    for (const Device& d : snap.sinks) out.push_back(endpoint_of(d));
    return out;
}

// Keeps no state: each query takes a new snapshot, so its answer reflects the server at that
// moment, at the cost of a connection each time.
class PulseAudioDevices final : public AudioDevices {
public:
    std::optional<Endpoint> default_endpoint(Direction direction) override {
        Result<Snapshot> snap = take_snapshot();
        // A failed query looks the same as having no default here; list_active_endpoints() and
        // snapshot() return the error instead.
        if (!snap) return std::nullopt;
        return default_of(*snap, direction);
    }

    Result<std::vector<Endpoint>> list_active_endpoints() override {
        Snapshot snap = ORL_TRY(take_snapshot());
        return active_of(snap);
    }

    Result<DeviceSnapshot> snapshot() override {
        Snapshot snap = ORL_TRY(take_snapshot());
        // Both defaults and the list come from the same snapshot, so a device appearing between
        // two queries cannot make them disagree.
        return DeviceSnapshot{default_of(snap, Direction::capture), default_of(snap, Direction::render),
                              active_of(snap)};
    }

    Result<StreamFormat> capture_format(const Endpoint& endpoint) override {
        return format_of(endpoint, Direction::capture);
    }

    Result<StreamFormat> render_format(const Endpoint& endpoint) override {
        return format_of(endpoint, Direction::render);
    }

    Result<std::unique_ptr<InputStream>> open_input_stream(const Endpoint& endpoint, const StreamConfig& config,
                                                           SampleFormat format, DataCallback on_data,
                                                           ErrorCallback on_error) override {
        // PulseAudio names a sink's monitor source after the sink: a render endpoint with key
        // "speakers" is recorded from "speakers.monitor".
        const std::string source = endpoint.direction == Direction::capture ? endpoint.key : endpoint.key + ".monitor";
        std::unique_ptr<PulseInputStream> stream =
            ORL_TRY(PulseInputStream::open(source, config, format, std::move(on_data), std::move(on_error)));
        return std::unique_ptr<InputStream>(std::move(stream));
    }

private:
    // Shared by both format queries. Looks the endpoint up again by key, since it may have gone
    // since it was listed.
    static Result<StreamFormat> format_of(const Endpoint& endpoint, Direction wanted) {
        // Checked before the snapshot, so a wrong direction costs no connection.
        if (endpoint.direction != wanted) return Error(std::string(errors::stream_type_unsupported));
        Snapshot snap = ORL_TRY(take_snapshot());
        const Device* d =
            wanted == Direction::capture ? find(snap.sources, endpoint.key) : find(snap.sinks, endpoint.key);
        // A monitor is refused as a capture endpoint even when asked for by name, in line with
        // active_of().
        if (d == nullptr || d->is_monitor) return Error(std::string(errors::device_gone));
        return stream_format(d->spec);
    }
};

}  // namespace
}  // namespace pulse

// Created on the first call and shared from then on; initialization of the static is thread-safe.
// No connection is made until a query runs.
std::shared_ptr<AudioDevices> system_audio_devices() {
    static const std::shared_ptr<AudioDevices> devices = std::make_shared<pulse::PulseAudioDevices>();
    return devices;
}

}  // namespace orlavinth::platform::audio
