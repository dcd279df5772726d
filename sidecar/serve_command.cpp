#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "audio/ffmpeg_decoder.hpp"
#include "commands.hpp"
#include "http/http_server.hpp"
#include "http/server_context.hpp"
#include "json_text.hpp"
#include "lifecycle.hpp"
#include "log.hpp"

namespace nolt {
namespace {

void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// The ready line is the only thing we ever write to stdout: afterwards it goes nowhere, so no engine print can
// reach the app's reader.
void announce_ready(std::uint16_t port) {
    const nlohmann::ordered_json ready = {{"status", "ready"}, {"port", port}};
    write_all(STDOUT_FILENO, dump_json(ready) + "\n");
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd >= 0) {
        ::dup2(null_fd, STDOUT_FILENO);
        ::close(null_fd);
    }
}

}  // namespace

int run_serve(const ServeArgs& args) {
    if (Result<void> blocked = block_shutdown_signals(); !blocked) {
        write_all(STDERR_FILENO, "error: " + blocked.error().message + "\n");
        return 1;
    }
    ServerContext context;
    context.ffmpeg = find_ffmpeg();
    if (context.ffmpeg) {
        log_debug("ffmpeg: {}", context.ffmpeg->string());
    } else {
        log_warn("ffmpeg not found: only WAV uploads can be decoded");
    }

    HttpServer server(context);
    const auto port = server.bind(args.host, args.port);
    if (!port) {
        // One line that explains it: the app shows the first stderr line of a failed start.
        write_all(STDERR_FILENO, "error: " + valid_utf8(port.error().message) + "\n");
        return 1;
    }
    const Result<std::unique_ptr<ShutdownWatcher>> watcher =
        ShutdownWatcher::start(static_cast<pid_t>(args.parent_pid), [&server] { server.stop(); });
    if (!watcher) {
        write_all(STDERR_FILENO, "error: cannot watch for shutdown: " + watcher.error().message + "\n");
        return 1;
    }
    announce_ready(*port);
    server.run();
    log_info("stopped");
    return 0;
}

}  // namespace nolt
