/*
 * Finds an ffmpeg program and runs it as a child that turns the input descriptor into raw mono
 * float samples at 16 kHz. One poll loop drains the child's output and its messages together,
 * checking for cancellation and for size limits as samples arrive. The exit status is read after
 * both pipes have ended and decides whether the samples are returned or the first message line
 * becomes the error.
 */
#include "audio/ffmpeg_decoder.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "audio/sample_limit.hpp"
#include "base/process.hpp"
#include "log.hpp"

namespace nolt {
namespace {

// The first number after stdin, stdout and stderr. The argument list, the descriptor handed to the
// child and the prefix cut from messages all rely on this one value.
constexpr int input_child_fd = 3;
constexpr std::size_t max_stderr_kept = std::size_t{64} * 1024;

bool is_executable_file(const std::filesystem::path& path) {
    std::error_code ec;
    // The file type is checked as well because access() with X_OK also succeeds for a folder that
    // may be entered.
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// The child's exit code, or 128 + the signal that ended it, as a shell reports it.
int exit_number(const orlavinth::process::ExitStatus& status) {
    if (status.code()) return *status.code();
    // A child ended by SIGKILL (9) gives 137. The result is nonzero even without a signal number,
    // so such an end still counts as failure.
    return 128 + status.signal().value_or(0);
}

// ffmpeg names the input in its messages ("/dev/fd/3: Invalid data ..."): our descriptor means nothing to the user.
std::string first_error_line(std::string_view err) {
    std::string_view line;
    while (!err.empty()) {
        const std::size_t nl = err.find('\n');
        line = err.substr(0, nl);
        err = nl == std::string_view::npos ? std::string_view{} : err.substr(nl + 1);
        if (line.find_first_not_of(" \t\r") != std::string_view::npos) break;
        // Clearing the line here makes output of nothing but blank lines end as an empty reason,
        // which the caller turns into a plain full stop.
        line = {};
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    const std::string input_name = "/dev/fd/" + std::to_string(input_child_fd) + ": ";
    if (line.substr(0, input_name.size()) == input_name) line.remove_prefix(input_name.size());
    return valid_utf8(line);
}

// Moves whole float samples from `bytes` into `samples`, keeping a partial one for the next read.
void take_samples(std::string& bytes, std::vector<float>& samples) {
    // With 10 bytes waiting, 2 floats are copied and 2 bytes stay for the next read. The bytes are
    // copied as they are, which matches f32le on a little-endian machine.
    const std::size_t whole = bytes.size() / sizeof(float);
    const std::size_t old = samples.size();
    samples.resize(old + whole);
    std::memcpy(samples.data() + old, bytes.data(), whole * sizeof(float));
    bytes.erase(0, whole * sizeof(float));
}

}  // namespace

std::optional<std::filesystem::path> find_ffmpeg() {
    // An empty variable counts as unset and causes no warning.
    if (const char* configured = std::getenv("NOLT_FFMPEG_PATH"); configured != nullptr && configured[0] != '\0') {
        // Made absolute so that a later change of working folder does not alter which program is
        // meant.
        const std::filesystem::path path = std::filesystem::absolute(configured);
        if (is_executable_file(path)) return path;
        log_warn("NOLT_FFMPEG_PATH={} is not an executable file; looking for ffmpeg on PATH", path.string());
    }
    // An empty PATH entry would mean the working folder, which we never use.
    std::optional<std::filesystem::path> found = orlavinth::process::find_in_path("ffmpeg");
    if (!found) return std::nullopt;
    return std::filesystem::absolute(*found);
}

Result<std::vector<float>> decode_with_ffmpeg(const std::filesystem::path& ffmpeg, int input_fd,
                                              const std::atomic<bool>& cancel) {
    namespace process = orlavinth::process;
    struct stat input {};
    // A failed fstat leaves 0, which turns the density check below off, while the limit on the
    // sample count still applies.
    const std::size_t input_bytes = ::fstat(input_fd, &input) == 0 ? static_cast<std::size_t>(input.st_size) : 0;
    // -nostdin keeps ffmpeg from reading our standard input, -vn skips pictures such as cover art,
    // and "-" writes to stdout. The rate, channel count and f32le format must stay in step with
    // take_samples and with what whisper takes.
    const std::vector<std::string> argv{ffmpeg.string(),
                                        "-nostdin",
                                        "-hide_banner",
                                        "-loglevel",
                                        "error",
                                        "-i",
                                        "/dev/fd/" + std::to_string(input_child_fd),
                                        "-vn",
                                        "-ac",
                                        "1",
                                        "-ar",
                                        "16000",
                                        "-f",
                                        "f32le",
                                        "-"};
    process::SpawnOptions options;
    options.passed_fds.push_back({input_fd, input_child_fd});
    auto child = process::Child::spawn(argv, std::move(options));
    if (!child) {
        log_error("{}", child.error().chain());
        return make_error(ErrorCode::internal_error, "Could not run ffmpeg to decode the audio.");
    }
    // Drained here rather than on the child's reader thread, so that a cancel is seen between reads.
    const process::UniqueFd out = child->take_stdout();
    const process::UniqueFd err_fd = child->take_stderr();

    std::vector<float> samples;
    std::string pending;  // stdout bytes not yet a whole sample
    std::string err;
    std::array<char, 65536> buf{};
    // Both pipes are watched at once: reading one to its end first could leave ffmpeg blocked on
    // the other when that one fills up.
    std::array<pollfd, 2> fds{pollfd{out.get(), POLLIN, 0}, pollfd{err_fd.get(), POLLIN, 0}};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (cancel.load()) {
            child->kill();
            return make_error(ErrorCode::internal_error, "Decoding was cancelled.");
        }
        // The 200 ms timeout bounds how long a cancel goes unnoticed while ffmpeg is silent.
        const int ready = ::poll(fds.data(), fds.size(), 200);
        if (ready < 0 && errno != EINTR) return make_error(ErrorCode::internal_error, "poll failed while decoding.");
        if (ready <= 0) continue;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buf.data(), buf.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // poll ignores negative descriptors, so a finished pipe drops out here, and the
                // loop ends when both have. A read error counts as the end too, leaving the
                // verdict to the exit status.
                fds[i].fd = -1;
                continue;
            }
            const std::string_view chunk(buf.data(), static_cast<std::size_t>(n));
            if (i == 0) {
                pending.append(chunk);
                take_samples(pending, samples);
                // Checked after each read rather than at the end, so a small file that expands
                // enormously is stopped early. One read adds at most 65536 / 4 = 16384 samples
                // past the limit.
                auto limited = check_sample_limit(samples.size());
                if (limited && input_bytes > 0) limited = check_sample_density(samples.size(), input_bytes);
                if (!limited) {
                    child->kill();
                    return std::move(limited).error();
                }
            } else if (err.size() < max_stderr_kept) {
                // Messages beyond the 64 KiB cap are still read but dropped, so that ffmpeg does
                // not block on a full pipe.
                err.append(chunk.substr(0, max_stderr_kept - err.size()));
            }
        }
    }
    // Waiting comes after the pipes are drained, since a child still writing to a full one would
    // never exit. A failed wait becomes -1 and is handled as a failed decode.
    auto ended = child->wait();
    const int status = ended ? exit_number(*ended) : -1;
    // Samples already received are discarded on a nonzero status, so a partly decoded file is not
    // returned as a whole one.
    if (status != 0) {
        const std::string reason = first_error_line(err);
        log_error("ffmpeg failed (exit {}): {}", status, reason);
        return make_error(ErrorCode::decode_failed,
                          "Could not decode the audio file" + (reason.empty() ? std::string(".") : ": " + reason));
    }
    return samples;
}

}  // namespace nolt
