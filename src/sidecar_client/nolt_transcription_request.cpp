#include "sidecar_client/nolt_transcription_request.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "base/float_text.hpp"
#include "base/threads.hpp"
#include "base/utf8_text.hpp"

namespace orlavinth::sidecar_client {

// What the transfer thread hands to the reader. Guarded by `mutex`.
struct TransferState {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<int> status;       // known once the answer's headers are complete
    std::deque<std::string> chunks;  // body of a 2xx answer not yet decoded
    std::string error_body;          // body of any other answer
    bool finished = false;
    std::optional<Error> failure;  // why the transfer ended early, if it did
};

namespace {

// nolt keeps only the last 2 KiB of a prompt (whisper.cpp uses its last 224 tokens): sending more is wasted.
constexpr std::size_t k_max_prompt_bytes = 2048;

bool is_success(int status) {
    return status >= 200 && status < 300;
}

Error os_error(int err) {
    return Error(fmt::format("{} (os error {})", std::generic_category().message(err), err));
}

// Refuses what cannot be uploaded before anything is sent.
Result<void> check_audio_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return os_error(errno).context("failed to open audio file");
    struct stat info {};
    const int rc = ::fstat(fd, &info);
    const int err = errno;
    ::close(fd);
    if (rc != 0) return os_error(err).context("failed to read file metadata");
    return {};
}

void add_text(http::Multipart& form, std::string name, std::string value) {
    form.push_back(http::FormPart::text(std::move(name), std::move(value)));
}

bool is_true(const std::optional<bool>& value) {
    return value.value_or(false);
}
bool is_positive(const std::optional<std::int32_t>& value) {
    return value.value_or(0) > 0;
}
bool is_non_empty(const std::optional<std::string>& value) {
    return value && !value->empty();
}

// {"error": {"code"?, "message"}} with anything else ignored; nullopt for any other body.
std::optional<NoltApiError> parse_error_body(const std::string& body) {
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto error = json.find("error");
    if (error == json.end() || !error->is_object()) return std::nullopt;
    const auto message = error->find("message");
    if (message == error->end() || !message->is_string()) return std::nullopt;
    const auto code = error->find("code");
    std::optional<std::string> code_text;
    if (code != error->end() && !code->is_null()) {
        if (!code->is_string()) return std::nullopt;
        code_text = code->get<std::string>();
    }
    return NoltApiError{nolt_error_code(code_text), message->get<std::string>()};
}

// Runs on the transfer thread: sends the request and passes status and body on as they come.
void run_transfer(const http::Client& client, const http::Request& request, const std::shared_ptr<TransferState>& state,
                  const std::shared_ptr<std::atomic<bool>>& abort) {
    http::Options options = client.defaults();
    // A transcription answers only when its turn comes, after every transcription queued before it, and then stays
    // silent while a window is encoded; the abort flag, not a stall limit, ends one the user gives up on.
    options.low_speed = http::LowSpeedLimit::off;
    options.abort = abort;
    options.on_response_start = [&state](int status) {
        {
            const std::lock_guard lock(state->mutex);
            state->status = status;
        }
        state->changed.notify_all();
        return true;
    };
    options.body_sink = [&state](std::string_view chunk) {
        {
            const std::lock_guard lock(state->mutex);
            if (state->status && is_success(*state->status)) {
                state->chunks.emplace_back(chunk);
            } else {
                state->error_body.append(chunk);
            }
        }
        state->changed.notify_all();
        return true;
    };
    Result<http::Response> response = client.send(request, options);
    {
        const std::lock_guard lock(state->mutex);
        state->finished = true;
        if (!response) {
            state->failure = std::move(response).error();
        } else if (!state->status) {
            state->status = response->status;
        }
    }
    state->changed.notify_all();
}

}  // namespace

http::Multipart transcribe_form(const TranscribeOptions& options) {
    http::Multipart form;
    http::FormPart file = http::FormPart::file("file", options.path, "application/octet-stream");
    file.filename = lossy_utf8(file.filename);
    form.push_back(std::move(file));
    add_text(form, "stream", "true");
    if (is_non_empty(options.lang)) add_text(form, "language", *options.lang);
    if (is_true(options.translate)) add_text(form, "translate", "true");
    if (is_non_empty(options.init_prompt)) {
        add_text(form, "prompt", std::string(utf8_tail(*options.init_prompt, k_max_prompt_bytes)));
    }
    if (is_positive(options.n_threads)) add_text(form, "n_threads", std::to_string(*options.n_threads));
    // A NaN compares false and is not sent either.
    if (options.temperature && *options.temperature > 0.0F) {
        add_text(form, "temperature", shortest_float_text(*options.temperature, FloatStyle::plain));
    }
    if (is_positive(options.max_text_ctx)) add_text(form, "max_text_ctx", std::to_string(*options.max_text_ctx));
    if (is_true(options.word_timestamps)) add_text(form, "word_timestamps", "true");
    if (is_positive(options.max_sentence_len)) {
        add_text(form, "max_segment_len", std::to_string(*options.max_sentence_len));
    }
    if (options.sampling_strategy == "beam search") add_text(form, "sampling_strategy", "beam_search");
    if (is_positive(options.best_of)) add_text(form, "best_of", std::to_string(*options.best_of));
    if (is_positive(options.beam_size)) add_text(form, "beam_size", std::to_string(*options.beam_size));
    if (is_non_empty(options.diarize_model)) add_text(form, "diarize_model", *options.diarize_model);
    if (is_true(options.stable_timestamps)) add_text(form, "stable_timestamps", "true");
    if (is_non_empty(options.vad_model)) add_text(form, "vad_model", *options.vad_model);
    return form;
}

std::string nolt_error_code(const std::optional<std::string>& code) {
    return code.value_or("internal_error");
}

NoltApiError nolt_api_error_from(const Error& error) {
    return {"internal_error", error.message()};
}

NoltEventStream::NoltEventStream(std::shared_ptr<TransferState> state, std::shared_ptr<std::atomic<bool>> abort,
                                 std::thread transfer)
    : m_state(std::move(state)), m_abort(std::move(abort)), m_transfer(std::move(transfer)) {}

NoltEventStream::NoltEventStream(NoltEventStream&& other) noexcept
    : m_state(std::move(other.m_state)),
      m_abort(std::move(other.m_abort)),
      m_transfer(std::move(other.m_transfer)),
      m_decoder(std::move(other.m_decoder)),
      m_items(std::move(other.m_items)),
      m_ended(other.m_ended) {}

NoltEventStream::~NoltEventStream() {
    if (!m_transfer.joinable()) return;
    // A finished transfer ignores the flag; an unfinished one drops its connection.
    m_abort->store(true);
    m_transfer.join();
}

std::optional<NoltItem> NoltEventStream::next() {
    for (;;) {
        if (!m_items.empty()) {
            NoltItem item = std::move(m_items.front());
            m_items.pop_front();
            return item;
        }
        if (m_ended) return std::nullopt;

        std::deque<std::string> chunks;
        bool finished = false;
        std::optional<Error> failure;
        {
            std::unique_lock lock(m_state->mutex);
            m_state->changed.wait(lock, [this] { return !m_state->chunks.empty() || m_state->finished; });
            chunks.swap(m_state->chunks);
            finished = m_state->finished;
            if (finished) failure = std::move(m_state->failure);
        }
        for (const std::string& chunk : chunks) m_decoder.feed(chunk, m_items);
        if (finished) {
            if (failure) m_items.emplace_back(std::move(*failure).context("error reading nolt stream chunk"));
            m_decoder.finish(m_items);
            m_ended = true;
        }
    }
}

TranscribeRequest nolt_transcribe_request(const http::Client& client, const std::string& base_url,
                                          const TranscribeOptions& options, std::shared_ptr<std::atomic<bool>> abort) {
    if (Result<void> checked = check_audio_file(options.path); !checked) return std::move(checked).error();
    if (!abort) abort = std::make_shared<std::atomic<bool>>(false);

    auto state = std::make_shared<TransferState>();
    std::thread transfer = threads::start(
        "nolt transfer",
        [client, request = http::Request::post_form(base_url + "/v1/audio/transcriptions", transcribe_form(options)),
         state, abort] { run_transfer(client, request, state, abort); });

    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] { return state->status.has_value() || state->finished; });
    if (!state->status) {
        // Nothing came back: the request could not be sent or no answer arrived.
        const std::string reason = state->failure ? state->failure->message() : "no response";
        lock.unlock();
        transfer.join();
        return Error("failed to send transcribe request to nolt: " + reason);
    }
    if (is_success(*state->status)) {
        lock.unlock();
        return NoltEventStream(std::move(state), std::move(abort), std::move(transfer));
    }
    state->changed.wait(lock, [&] { return state->finished; });
    // A body cut short counts as unreadable, as a failed read of it would.
    const std::string body = state->failure ? std::string() : lossy_utf8(state->error_body);
    lock.unlock();
    transfer.join();
    if (std::optional<NoltApiError> api_error = parse_error_body(body)) return std::move(*api_error);
    return Error("nolt transcribe failed: " + body);
}

}  // namespace orlavinth::sidecar_client
