/*
 * Lets one process per folder be the primary instance and passes later starts to it. Ownership is
 * an flock on a lock file; the message travels over a Unix socket beside it. claim_instance
 * alternates between trying the lock and handing over, until one succeeds or time runs out. The
 * winner listens at once, but connections are accepted only after serve() ties the socket to the
 * GLib main loop. There each message is collected up to the sender's end of stream, decoded,
 * acknowledged with one byte and given to the handler.
 */
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "base/process.hpp"
#include "platform/private_temp.hpp"

namespace orlavinth::platform {
namespace {

namespace fs = std::filesystem;
using process::UniqueFd;

constexpr const char* k_socket_name = "com.orlavinth.app.sock";
constexpr const char* k_lock_name = "com.orlavinth.app.lock";
// 1,048,576 bytes. A longer message is dropped unacknowledged.
constexpr size_t k_max_message_bytes = 1 << 20;
// The running instance acknowledges from its main loop, which may still be starting up.
constexpr int k_answer_timeout_ms = 15000;
// With the pause below, 50 × 100 ms gives about 5 seconds of waiting, besides the time the
// attempts take.
constexpr int k_claim_attempts = 50;
constexpr std::chrono::milliseconds k_claim_pause{100};
constexpr char k_ack = '\n';

std::string os_error(int code) {
    return std::strerror(code);
}

Result<sockaddr_un> socket_address(const fs::path& socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = socket.native();
    // The terminating zero needs room too: with Linux's 108-byte sun_path, 107 bytes fit and 108
    // are refused.
    if (text.size() >= sizeof address.sun_path) return Error("the instance socket path is too long: " + text);
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// The kernel supplies the credentials, so the peer cannot choose them. If they cannot be read, the
// answer is no.
bool peer_is_this_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == ::geteuid();
}

// claim_instance retries after unreachable and refused; acknowledged and silent end its loop.
enum class Outcome { acknowledged, unreachable, refused, silent };

struct Attempt {
    Outcome outcome;
    std::string reason;
};

// Sends one encoded start, then closes only the writing half: that end of stream tells the
// receiver the message is complete, while the reading half stays open for the acknowledgement.
Attempt try_hand_over(const fs::path& socket, const SecondStart& start) {
    auto address = socket_address(socket);
    if (!address) return {Outcome::unreachable, address.error().message()};
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return {Outcome::unreachable, os_error(errno)};
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
        return {Outcome::unreachable, os_error(errno)};
    // Checked before sending, so another user's process never receives the start's contents.
    if (!peer_is_this_user(fd.get())) return {Outcome::refused, "the instance listening there runs as another user"};

    const std::string message = encode_second_start(start);
    std::string_view rest = message;
    while (!rest.empty()) {
        // Without MSG_NOSIGNAL, a peer that closed early would end this process with SIGPIPE. A
        // send may take only part of the text; the loop continues with the rest.
        const ssize_t n = ::send(fd.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {Outcome::refused, os_error(errno)};
        rest.remove_prefix(static_cast<size_t>(n));
    }
    ::shutdown(fd.get(), SHUT_WR);

    pollfd wait{fd.get(), POLLIN, 0};
    int ready = 0;
    // A signal restarts the full timeout, so the wait can exceed 15 seconds.
    do {
        ready = ::poll(&wait, 1, k_answer_timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return {Outcome::silent, "the running instance does not answer"};
    char answer = 0;
    // The descriptor also becomes readable when the peer closes; recv then returns 0, which counts
    // as refused.
    if (::recv(fd.get(), &answer, 1, 0) == 1 && answer == k_ack) return {Outcome::acknowledged, {}};
    return {Outcome::refused, "the running instance closed the connection unanswered"};
}

}  // namespace

// Owns the lock, the listener and the open connections. GLib callbacks hold a plain pointer to
// this object, so it must not move, and its sources must be removed before it goes.
class PrimaryInstance::Impl {
public:
    Impl(UniqueFd lock, UniqueFd listener, fs::path socket)
        : m_lock(std::move(lock)), m_listener(std::move(listener)), m_socket(std::move(socket)) {}

    ~Impl() {
        if (m_listen_source != 0) g_source_remove(m_listen_source);
        for (auto& [fd, connection] : m_connections)
            if (connection.source != 0) g_source_remove(connection.source);
        // Still under the lock, so no newer instance owns this name yet.
        ::unlink(m_socket.c_str());
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    const fs::path& socket_path() const { return m_socket; }

    // The socket is already listening, so starts that arrive before this call wait in the backlog.
    // The handler runs from the main loop.
    void serve(std::function<void(SecondStart)> handler) {
        m_handler = std::move(handler);
        m_listen_source = g_unix_fd_add(m_listener.get(), G_IO_IN, &Impl::on_listener, this);
    }

private:
    struct Connection {
        UniqueFd fd;
        std::string received;
        guint source = 0;
    };

    static gboolean on_listener(gint, GIOCondition, gpointer self) {
        static_cast<Impl*>(self)->accept_all();
        return G_SOURCE_CONTINUE;
    }

    static gboolean on_connection(gint fd, GIOCondition, gpointer self) {
        return static_cast<Impl*>(self)->read_from(fd) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }

    // Takes all waiting connections in one go. The listener must be non-blocking: the loop ends
    // when accept4 reports that none is left, and would otherwise stall the main loop.
    void accept_all() {
        for (;;) {
            UniqueFd fd(::accept4(m_listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!fd.valid()) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            // Another account must not hand us links: its connection is closed unread.
            if (!peer_is_this_user(fd.get())) continue;
            // Read before the move empties fd. The number stays unique as a key because erasing
            // the entry is also what closes the descriptor.
            const int key = fd.get();
            Connection& connection = m_connections[key];
            connection.fd = std::move(fd);
            connection.source = g_unix_fd_add(key, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                              &Impl::on_connection, this);
        }
    }

    // False once the connection is done with (its source is then removed by returning false).
    bool read_from(int fd) {
        const auto it = m_connections.find(fd);
        if (it == m_connections.end()) return false;
        Connection& connection = it->second;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                connection.received.append(buffer, static_cast<size_t>(n));
                // Tested after appending, so the buffer can pass the limit by at most one
                // 4096-byte read.
                if (connection.received.size() > k_max_message_bytes) return finish(it, std::nullopt);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // Nothing more for now: the source stays and the text gathered so far waits in the
            // connection.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            if (n < 0) return finish(it, std::nullopt);
            // recv returned 0, so the sender has finished. Text that does not decode gives no
            // start, and the connection closes without an acknowledgement.
            return finish(it, decode_second_start(connection.received));
        }
    }

    // Acknowledges before running the handler, so a slow handler does not use up the sender's
    // timeout. Erasing closes the descriptor and invalidates the iterator; start is a separate
    // object and survives it.
    bool finish(std::map<int, Connection>::iterator it, std::optional<SecondStart> start) {
        if (start) ::send(it->second.fd.get(), &k_ack, 1, MSG_NOSIGNAL);
        it->second.source = 0;  // removed by the caller's return
        m_connections.erase(it);
        if (start && m_handler) m_handler(std::move(*start));
        return false;
    }

    // Declared first and so destroyed last: the lock is released only after the socket name is
    // removed and the listener closed.
    UniqueFd m_lock;
    UniqueFd m_listener;
    fs::path m_socket;
    std::function<void(SecondStart)> m_handler;
    guint m_listen_source = 0;
    std::map<int, Connection> m_connections;
};

PrimaryInstance::PrimaryInstance(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
PrimaryInstance::~PrimaryInstance() = default;

const fs::path& PrimaryInstance::socket_path() const {
    return m_impl->socket_path();
}

void PrimaryInstance::serve(std::function<void(SecondStart)> handler) {
    m_impl->serve(std::move(handler));
}

fs::path instance_folder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && fs::path(runtime).is_absolute()) {
        struct stat st {};
        // lstat does not follow a symbolic link, so a link is rejected. The mask demands no rights
        // for group or others: mode 0700 passes, while 0750 leaves 050 and falls back to the
        // private temporary folder.
        if (::lstat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
            return runtime;
    }
    return private_temp_folder();
}

namespace {

// Call only with the lock held, since it removes the existing socket; bind would fail on a
// leftover name. On error the lock descriptor closes with the parameter, which frees the lock for
// another process.
Result<std::unique_ptr<PrimaryInstance>> listen_as_primary(UniqueFd lock, const fs::path& socket) {
    auto address = ORL_TRY(socket_address(socket));
    // Whatever lies there was left by an instance that ended without removing it: we hold the lock now.
    ::unlink(socket.c_str());
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener.valid()) return Error(os_error(errno)).context("cannot make the instance socket");
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return Error(os_error(errno)).context("cannot bind the instance socket " + socket.string());
    ::chmod(socket.c_str(), 0600);
    if (::listen(listener.get(), 16) != 0) return Error(os_error(errno)).context("cannot listen for later starts");
    return std::make_unique<PrimaryInstance>(
        std::make_unique<PrimaryInstance::Impl>(std::move(lock), std::move(listener), socket));
}

}  // namespace

// Three results: an instance means this process is now the primary, a null pointer means the
// running one took the start and this process can end, and an error means neither happened.
Result<std::unique_ptr<PrimaryInstance>> claim_instance(const fs::path& folder, const SecondStart& start) {
    const fs::path socket = folder / k_socket_name;
    // Checked first, because a path that is too long would otherwise look unreachable and be
    // retried to the end.
    if (auto address = socket_address(socket); !address) return std::move(address).error();
    const fs::path lock_path = folder / k_lock_name;
    // An flock lives as long as any copy of its descriptor; close-on-exec keeps started programs
    // from holding it after this process ends.
    UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.valid()) return Error(os_error(errno)).context("cannot open the instance lock " + lock_path.string());

    std::string reason;
    for (int attempt = 0; attempt < k_claim_attempts; ++attempt) {
        // The lock is released by the kernel however the holder ends, so a crashed instance never blocks us.
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) return listen_as_primary(std::move(lock), socket);
        if (errno != EWOULDBLOCK && errno != EINTR)
            return Error(os_error(errno)).context("cannot take the instance lock " + lock_path.string());
        Attempt handed = try_hand_over(socket, start);
        if (handed.outcome == Outcome::acknowledged) return std::unique_ptr<PrimaryInstance>();
        // Not retried: the message was already sent, so another attempt could deliver it twice and
        // wait out the timeout again.
        if (handed.outcome == Outcome::silent) return Error(handed.reason);
        // The running instance may not listen yet, or may be ending: try again shortly.
        reason = std::move(handed.reason);
        std::this_thread::sleep_for(k_claim_pause);
    }
    return Error(reason).context("cannot reach the running instance at " + socket.string());
}

// A single attempt without lock or retry, for a caller that already knows the socket.
Result<void> hand_over(const fs::path& socket, const SecondStart& start) {
    Attempt handed = try_hand_over(socket, start);
    if (handed.outcome == Outcome::acknowledged) return {};
    return Error(handed.reason);
}

}  // namespace orlavinth::platform
