/*
 * Streams one URL into a file and reports how the transfer ended. stream_to_file connects a
 * Transfer to an HTTP client: on_chunk takes the body, on_progress the byte counts, and finish
 * settles the final state after send returns. Bytes reach the disk through a buffering FileWriter,
 * created once the first bytes are accepted or, for an empty body, in finish. A failing step
 * records its state before it stops the client, and finish prefers that state to the client's
 * error. A partial file stays in place, and file_created tells the caller about it.
 */
#include "downloads/file_download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include <fmt/core.h>

#include "app_env/settings.hpp"
#include "base/fd_write.hpp"
#include "base/http_client.hpp"
#include "base/os_error.hpp"
#include "base/process.hpp"

namespace orlavinth::downloads {
namespace {

using process::UniqueFd;

// Chunks from libcurl are 16 KiB at most; gathering them saves most of the write calls.
constexpr std::size_t k_write_buffer = 1 << 20;

// Owns the descriptor and the bytes not yet written. Call close() to finish: bytes still in the
// buffer are not written by destruction.
class FileWriter {
public:
    static Result<FileWriter> create(const std::filesystem::path& path, FileCreation creation) {
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
        // Exclusive creation fails if the path exists; otherwise an existing file is emptied.
        // O_NOFOLLOW refuses a symbolic link as the last component in both cases.
        flags |= creation == FileCreation::exclusive ? O_EXCL : O_TRUNC;
        const int fd = ::open(path.c_str(), flags, 0644);
        if (fd < 0) return Error(os_error_text(errno));
        return FileWriter(UniqueFd(fd));
    }

    Result<void> write(std::string_view bytes) {
        // Flushing first keeps the byte order, since a block of 1 MiB or more bypasses the buffer
        // below.
        if (m_buffer.size() + bytes.size() > k_write_buffer) {
            if (Result<void> flushed = flush(); !flushed) return flushed;
        }
        if (bytes.size() >= k_write_buffer) return write_all(bytes);
        m_buffer.append(bytes);
        return {};
    }

    Result<void> flush() {
        Result<void> written = write_all(m_buffer);
        // Cleared even after a failure, so the same bytes are not written twice.
        m_buffer.clear();
        return written;
    }

    Result<void> close() {
        if (Result<void> flushed = flush(); !flushed) return flushed;
        // A late error of the file system (quota, network file systems) shows only at close.
        const int fd = m_fd.release();
        // The descriptor was released first so that UniqueFd does not close it again. On Linux it
        // is already closed when EINTR is reported.
        if (::close(fd) != 0 && errno != EINTR) return Error(os_error_text(errno));
        return {};
    }

private:
    explicit FileWriter(UniqueFd fd) : m_fd(std::move(fd)) { m_buffer.reserve(k_write_buffer); }

    Result<void> write_all(std::string_view bytes) { return file_ops::write_all(m_fd.get(), bytes); }

    UniqueFd m_fd;
    std::string m_buffer;
};

// One transfer's progress through its states, fed by the client's callbacks on the calling thread.
class Transfer {
public:
    explicit Transfer(const StreamRequest& request) : m_request(request) {}

    // Returning false stops the transfer; m_state then already holds the reason.
    bool on_chunk(std::string_view chunk) {
        if (aborted()) {
            m_state = StreamState::aborted;
            return false;
        }
        m_received += chunk.size();
        if (!m_writer && m_request.signature) {
            // Held back until the signature can be judged, so that a wrong body never becomes a file.
            m_head.append(chunk);
            // With a 4-byte signature and chunks of 3 and 5 bytes, the first is only held; after
            // the second, all 8 are checked and written together.
            if (m_head.size() < m_request.signature->magic.size()) return true;
            if (!signature_matches()) return false;
            chunk = m_head;
        }
        if (!m_writer && !open_file()) return false;
        if (Result<void> written = m_writer->write(chunk); !written) {
            fail(StreamState::write_failed, std::move(written).error());
            return false;
        }
        // Only after the write, because chunk may be a view of m_head.
        m_head.clear();
        return true;
    }

    void on_progress(std::uint64_t received, std::uint64_t total) {
        m_total = total;
        if (m_request.on_progress) m_request.on_progress(received, total);
    }

    StreamOutcome finish(Result<http::Response> response) {
        if (!response) {
            // The client's error is then just the echo of a callback that returned false, so the
            // recorded cause wins.
            if (m_state) return outcome();
            if (aborted()) return outcome(StreamState::aborted);
            // Received bytes, or this wording in the client's message, mark a failure while
            // reading the body rather than one of the request.
            const bool body_started = m_received > 0 || response.error().message().starts_with("request or response");
            fail(body_started ? StreamState::read_failed : StreamState::request_failed, std::move(response).error());
            return outcome();
        }
        if (!response->is_success()) {
            fail(StreamState::request_failed, Error(fmt::format("unexpected HTTP status ({}) for url ({})",
                                                                http::status_text(response->status), response->url)));
            return outcome();
        }
        if (std::optional<std::string_view> length = response->header("content-length")) {
            std::uint64_t announced = 0;
            const auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), announced);
            // The header counts only if the whole value is a number; "12, 12" is ignored and the
            // total from on_progress stays.
            if (ec == std::errc() && end == length->data() + length->size()) m_total = announced;
        }
        // A total of 0 means unknown, so the length cannot be checked.
        if (m_total != 0 && m_received != m_total) {
            fail(StreamState::incomplete,
                 Error(fmt::format("the body ended after {} of {} bytes", m_received, m_total))
                     .context(fmt::format("request or response body error for url ({})", response->url)));
            return outcome();
        }
        if (m_request.signature && !m_writer) {
            // Shorter than the signature itself.
            m_url = response->url;
            // Called for its side effect: m_head is too short to match, so this records
            // wrong_format with the response's URL.
            signature_matches();
            return outcome();
        }
        // An empty body brought no chunk, so the file is created here and ends up empty.
        if (!m_writer && !open_file()) return outcome();
        if (Result<void> closed = m_writer->close(); !closed) {
            fail(StreamState::write_failed, std::move(closed).error());
            return outcome();
        }
        return outcome(StreamState::complete);
    }

private:
    bool aborted() const { return m_request.abort && m_request.abort->load(); }

    bool signature_matches() {
        const std::string_view magic = m_request.signature->magic;
        if (m_head.size() >= magic.size() && std::string_view(m_head).substr(0, magic.size()) == magic) return true;
        fail(StreamState::wrong_format,
             Error(fmt::format("unexpected content for url ({}): not a {}", m_url.empty() ? m_request.url : m_url,
                               m_request.signature->name)));
        return false;
    }

    bool open_file() {
        Result<FileWriter> writer = FileWriter::create(m_request.file, m_request.creation);
        if (!writer) {
            fail(StreamState::create_failed, std::move(writer).error());
            return false;
        }
        m_writer.emplace(std::move(writer).value());
        m_file_created = true;
        return true;
    }

    void fail(StreamState state, Error error) {
        m_state = state;
        m_error.emplace(std::move(error));
    }

    // Moves the error out, so it is called once, as the last step of finish.
    StreamOutcome outcome(std::optional<StreamState> state = std::nullopt) {
        if (state) m_state = state;
        StreamOutcome out;
        out.state = m_state.value_or(StreamState::request_failed);
        out.received = m_received;
        out.total = m_total;
        out.file_created = m_file_created;
        out.error = std::move(m_error);
        return out;
    }

    // Held by reference: the request must outlive the transfer.
    const StreamRequest& m_request;
    std::optional<StreamState> m_state;
    std::optional<Error> m_error;
    std::optional<FileWriter> m_writer;
    std::string m_head;
    std::string m_url;
    std::uint64_t m_received = 0;
    std::uint64_t m_total = 0;
    bool m_file_created = false;
};

}  // namespace

void remove_quietly(const std::filesystem::path& file) {
    // The error_code overload does not throw, and the code is ignored.
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

std::chrono::seconds stall_window() {
    const std::string text = app_env::read_setting("ORLAVINTH_DOWNLOAD_STALL_SECONDS");
    long seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // Unset, zero, negative or partly numeric text such as "90s" gives 60 seconds; "120" gives
    // 120.
    if (ec != std::errc() || end != text.data() + text.size() || seconds <= 0) return std::chrono::seconds(60);
    return std::chrono::seconds(seconds);
}

StreamOutcome stream_to_file(const StreamRequest& request) {
    Transfer transfer(request);
    http::Options options;
    options.low_speed = http::LowSpeedLimit::on;
    // With the window below, this defines a stall as less than one byte per second for that long,
    // so a slow but moving download continues.
    options.low_speed_bytes = 1;
    options.low_speed_window = stall_window();
    options.user_agent = request.user_agent;
    options.abort = request.abort;
    options.status = http::StatusPolicy::error_for_status;
    // The sinks borrow transfer, which is declared before the client and so outlives it.
    options.body_sink = [&](std::string_view chunk) { return transfer.on_chunk(chunk); };
    options.on_progress = [&](std::uint64_t received, std::uint64_t total) { transfer.on_progress(received, total); };
    // A fresh client per download: no connection is shared with anything else.
    const http::Client client(options);
    return transfer.finish(client.send(http::Request::get(request.url)));
}

}  // namespace orlavinth::downloads
