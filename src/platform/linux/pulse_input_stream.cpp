/*
 * Records from one PulseAudio source on a main-loop thread that each stream owns. open() builds
 * the object and connect() brings up the loop, the context and a corked stream in that order,
 * waiting for each to settle; set_running() then starts or pauses the flow. Data goes from
 * on_read() through deliver() to the data callback. The loop's lock guards the shared state:
 * callers take it, and PulseAudio holds it while its callbacks run, so these must not call back
 * into set_running() or destroy the stream.
 */
#include "platform/linux/pulse_input_stream.hpp"

#include <cstring>
#include <utility>

#include "base/threads.hpp"
#include "platform/linux/pulse_properties.hpp"

namespace orlavinth::platform::audio::pulse {
namespace {

// A local server answers in milliseconds; this only keeps a wedged one from hanging the caller.
constexpr pa_usec_t k_wait_limit_usec = 5 * PA_USEC_PER_SEC;
// Used when the caller asks for no buffer size.
constexpr pa_usec_t k_default_fragment_usec = 20 * PA_USEC_PER_MSEC;

// Holds the loop's lock for a scope. It must not be taken on the loop's own thread, which libpulse
// forbids.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

// Maps the errors that concern the device or its format to the shared texts; other codes keep
// PulseAudio's own wording. Failures to reach the server bypass this and use backend_specific()
// directly.
std::string text_for_errno(int error) {
    switch (error) {
        case PA_ERR_NOENTITY:
        case PA_ERR_KILLED:
            return std::string(errors::device_gone);
        case PA_ERR_NOTSUPPORTED:
            return std::string(errors::config_unsupported);
        case PA_ERR_INVALID:
            return std::string(errors::invalid_argument);
        case PA_ERR_BUSY:
            return std::string(errors::device_busy);
        default:
            return errors::backend_specific(pa_strerror(error));
    }
}

// Lives on the stack of set_running(), which must not return while on_cork_done() could still be
// called with it.
struct CorkWait {
    pa_threaded_mainloop* loop = nullptr;
    bool done = false;
    bool ok = false;
};

void on_cork_done(pa_stream* /*stream*/, int success, void* userdata) {
    auto* wait = static_cast<CorkWait*>(userdata);
    wait->done = true;
    wait->ok = success != 0;
    // Wakes wait_locked(), which otherwise would notice the result only at its time limit.
    pa_threaded_mainloop_signal(wait->loop, 0);
}

}  // namespace

Result<std::unique_ptr<PulseInputStream>> PulseInputStream::open(const std::string& source_name,
                                                                 const StreamConfig& config, SampleFormat format,
                                                                 DataCallback on_data, ErrorCallback on_error) {
    // Checked first, so an unsupported format fails without starting a thread or a connection.
    const std::optional<pa_sample_format_t> pa_format = pa_format_for(format);
    if (!pa_format) return Error(std::string(errors::config_unsupported));

    std::unique_ptr<PulseInputStream> stream(new PulseInputStream());
    // The callbacks, format and channel count are in place before connect() starts the thread that
    // reads them.
    stream->m_on_data = std::move(on_data);
    stream->m_on_error = std::move(on_error);
    stream->m_format = format;
    stream->m_channels = config.channels;
    // On failure the destructor of `stream` takes down whatever connect() had built; connect() has
    // released the lock by then.
    if (Result<void> connected = stream->connect(source_name, config, *pa_format); !connected) {
        return std::move(connected).error();
    }
    return stream;
}

Result<void> PulseInputStream::connect(const std::string& source_name, const StreamConfig& config,
                                       pa_sample_format_t format) {
    const pa_sample_spec spec{format, config.sample_rate, static_cast<std::uint8_t>(config.channels)};
    // The channel count is tested before narrowing as well: 258 would become 2 in the 8-bit field
    // and pass as stereo. The validity check also refuses zero channels, so deliver() never
    // divides by a zero channel count.
    if (config.channels > PA_CHANNELS_MAX || pa_sample_spec_valid(&spec) == 0) {
        return Error(std::string(errors::invalid_argument));
    }

    m_loop.reset(pa_threaded_mainloop_new());
    if (!m_loop) return Error(errors::backend_specific("cannot create the main loop"));
    ProplistPtr props = client_proplist();
    m_context.reset(pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop.get()), nullptr, props.get()));
    if (!m_context) return Error(errors::backend_specific("cannot create the context"));
    // Set before connecting so that no state change is missed. `this` stays a valid address
    // because the object lives on the heap and cannot be copied.
    pa_context_set_state_callback(m_context.get(), &PulseInputStream::on_context_state, this);
    if (pa_context_connect(m_context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return Error(errors::backend_specific(pa_strerror(pa_context_errno(m_context.get()))));
    }
    // Up to here no other thread exists and no lock is needed; from here on the context and the
    // stream are touched only under it.
    if (pa_threaded_mainloop_start(m_loop.get()) < 0) {
        return Error(errors::backend_specific("cannot start the main loop"));
    }

    LoopLock lock(m_loop.get());
    // The loop's thread is PulseAudio's: it gets its alternate signal stack from its first callback.
    pa_mainloop_api_once(
        pa_threaded_mainloop_get_api(m_loop.get()), [](pa_mainloop_api*, void*) { threads::prepare_this_thread(); },
        nullptr);
    // Ends on success or failure alike; the two checks below tell these apart from a timeout.
    const bool connected = wait_locked([this] {
        const pa_context_state_t s = pa_context_get_state(m_context.get());
        return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    });
    if (!connected) return Error(errors::backend_specific("Timeout"));
    if (pa_context_get_state(m_context.get()) != PA_CONTEXT_READY) {
        return Error(errors::backend_specific(pa_strerror(pa_context_errno(m_context.get()))));
    }

    m_stream.reset(pa_stream_new_with_proplist(m_context.get(), "Capture", &spec, nullptr, props.get()));
    if (!m_stream) return Error(text_for_errno(pa_context_errno(m_context.get())));
    pa_stream_set_state_callback(m_stream.get(), &PulseInputStream::on_stream_state, this);
    pa_stream_set_read_callback(m_stream.get(), &PulseInputStream::on_read, this);
    pa_stream_set_overflow_callback(m_stream.get(), &PulseInputStream::on_overflow, this);

    pa_buffer_attr attr{};
    // -1 leaves the value to the server. Of these fields only maxlength matters for recording
    // besides fragsize; the other three concern playback.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    // The fragment size is in bytes. With 48000 Hz stereo 32-bit float a frame is 8 bytes, so 480
    // frames give 3840 bytes and the default 20 ms gives 960 frames, 7680 bytes.
    attr.fragsize = config.buffer_frames ? static_cast<std::uint32_t>(*config.buffer_frames * pa_frame_size(&spec))
                                         : static_cast<std::uint32_t>(pa_usec_to_bytes(k_default_fragment_usec, &spec));
    // Created corked; a chosen device is never swapped for another behind the caller's back.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(m_stream.get(), source_name.c_str(), &attr, flags) < 0) {
        return Error(text_for_errno(pa_context_errno(m_context.get())));
    }
    const bool settled = wait_locked([this] {
        const pa_stream_state_t s = pa_stream_get_state(m_stream.get());
        return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
    });
    if (!settled) return Error(errors::backend_specific("Timeout"));
    if (pa_stream_get_state(m_stream.get()) != PA_STREAM_READY) {
        return Error(text_for_errno(pa_context_errno(m_context.get())));
    }
    // Still under the lock, so no state callback can slip in between. Before this a failure is the
    // return value of open(); from now on it goes to the error callback.
    m_ready = true;
    return {};
}

PulseInputStream::~PulseInputStream() {
    // No loop means that connect() failed before creating anything.
    if (!m_loop) return;
    {
        // The stream and the context are released under the lock because the loop's thread may be
        // using them. The lock has to be given up before the loop is freed, since joining waits
        // for a thread that may need it.
        LoopLock lock(m_loop.get());
        // The stream goes before the context it was created on.
        m_stream.reset();
        m_context.reset();
    }
    m_loop.reset();  // joins the loop's thread: no callback runs after this
}

// Sleeps in pa_threaded_mainloop_wait(), which gives up the lock so that callbacks can run and
// takes it back before returning. Each state or cork callback signals the loop, and `done` is then
// tested again under the lock; a wake-up for another reason just leads to another wait.
template <typename Done>
bool PulseInputStream::wait_locked(Done done) {
    struct Timer {
        pa_threaded_mainloop* loop;
        bool expired = false;
    } timer{m_loop.get()};
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), k_wait_limit_usec);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop.get());
    // The wait itself has no timeout, so a timer event on the same loop sets a flag and signals.
    pa_time_event* event = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            auto* t = static_cast<Timer*>(userdata);
            t->expired = true;
            pa_threaded_mainloop_signal(t->loop, 0);
        },
        &timer);
    while (!done() && !timer.expired) pa_threaded_mainloop_wait(m_loop.get());
    // Freed under the lock before returning, because the event points to `timer` on this stack
    // frame.
    api->time_free(event);
    // Asked once more, so an answer that arrives together with the timer counts as success.
    return done();
}

// Corks for `paused` and uncorks for any other state, then waits for the server's reply, so
// success means that the change has taken effect.
Result<void> PulseInputStream::set_running(StreamState state) {
    LoopLock lock(m_loop.get());
    if (pa_stream_get_state(m_stream.get()) != PA_STREAM_READY) return Error(std::string(errors::stream_device_gone));
    CorkWait wait{m_loop.get()};
    OperationPtr op(pa_stream_cork(m_stream.get(), state == StreamState::paused ? 1 : 0, &on_cork_done, &wait));
    if (!op) return Error(text_for_errno(pa_context_errno(m_context.get())));
    // Also stops when the stream leaves READY, because a lost stream may never answer the cork
    // request.
    const bool done = wait_locked([&] { return wait.done || pa_stream_get_state(m_stream.get()) != PA_STREAM_READY; });
    if (!wait.done) {
        pa_operation_cancel(op.get());  // the callback must not reach `wait` once we return
        // Here `done` without `wait.done` means that the stream was lost; neither of them means
        // that the time ran out.
        if (done) return Error(std::string(errors::stream_device_gone));
        return Error(errors::backend_specific("Timeout"));
    }
    if (!wait.ok) return Error(text_for_errno(pa_context_errno(m_context.get())));
    return {};
}

// Hands one fragment to the data callback as whole, aligned frames. The block refers to
// PulseAudio's buffer or to m_aligned, so the callback must copy what it wants to keep.
void PulseInputStream::deliver(const void* data, std::size_t bytes) {
    if (!m_on_data) return;
    const std::size_t width = sample_bits(m_format) / 8;
    const std::size_t frame = width * m_channels;
    // Cuts a trailing partial frame: with 16-bit stereo, 4 bytes a frame, 1026 bytes become 1024.
    bytes -= bytes % frame;
    if (bytes == 0) return;
    const auto* start = static_cast<const std::byte*>(data);
    if (reinterpret_cast<std::uintptr_t>(data) % width != 0) {  // NOLINT: alignment check only
        // The storage is made of 64-bit words, which are aligned enough for samples up to 8 bytes
        // wide. The size rounds up: 12 bytes need (12 + 7) / 8 = 2 words. The vector is a member
        // so that its memory is reused from block to block.
        m_aligned.resize((bytes + 7) / 8);
        std::memcpy(m_aligned.data(), data, bytes);
        start = reinterpret_cast<const std::byte*>(m_aligned.data());  // NOLINT
    }
    m_on_data(SampleBlock{m_format, m_channels, std::span<const std::byte>(start, bytes)});
}

// Losing the server fails both the context and the stream, and each has its own callback; the flag
// lets only the first of them through.
void PulseInputStream::report_failure(std::string text) {
    if (m_failure_reported) return;
    m_failure_reported = true;
    if (m_on_error) m_on_error(Error(std::move(text)));
}

void PulseInputStream::on_context_state(pa_context* context, void* userdata) {
    auto* self = static_cast<PulseInputStream*>(userdata);
    if (self->m_ready && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
        self->report_failure(errors::backend_specific(pa_strerror(pa_context_errno(context))));
    }
    // Signalled for each change, ready or not, since connect() may be waiting for it.
    pa_threaded_mainloop_signal(self->m_loop.get(), 0);
}

// Covers the loss of the stream alone, for instance when its source is removed while the server
// keeps running.
void PulseInputStream::on_stream_state(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseInputStream*>(userdata);
    if (self->m_ready && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        self->report_failure(text_for_errno(pa_context_errno(pa_stream_get_context(stream))));
    }
    pa_threaded_mainloop_signal(self->m_loop.get(), 0);
}

void PulseInputStream::on_read(pa_stream* stream, std::size_t /*bytes*/, void* userdata) {
    auto* self = static_cast<PulseInputStream*>(userdata);
    // Several fragments may be waiting at one callback, so it reads until nothing is left.
    while (true) {
        const std::size_t readable = pa_stream_readable_size(stream);
        if (readable == 0) return;
        const void* data = nullptr;
        std::size_t bytes = 0;
        // A readable size of -1 is libpulse's error value, not a length, and must be caught before
        // peeking.
        if (readable == static_cast<std::size_t>(-1) || pa_stream_peek(stream, &data, &bytes) < 0) {
            self->report_failure(
                errors::backend_specific(pa_strerror(pa_context_errno(pa_stream_get_context(stream)))));
            return;
        }
        // Zero bytes means that the buffer is empty; nothing was peeked, so there is nothing to
        // drop.
        if (bytes == 0) return;
        if (data != nullptr) self->deliver(data, bytes);  // no data means a hole: nothing was captured there
        // Needed after a hole too: without it the next peek would return the same fragment and the
        // loop would not end.
        pa_stream_drop(stream);
    }
}

// Data was lost but the stream goes on, so this skips report_failure(): it can be reported
// repeatedly and does not use up the single failure report.
void PulseInputStream::on_overflow(pa_stream* /*stream*/, void* userdata) {
    auto* self = static_cast<PulseInputStream*>(userdata);
    if (self->m_on_error) self->m_on_error(Error(std::string(errors::buffer_xrun)));
}

}  // namespace orlavinth::platform::audio::pulse
