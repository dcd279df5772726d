/*
 * Builds a yt-dlp command line, runs it as a child process and turns the way it ended into a title
 * or a YtdlpOutcome. In a download, standard output lines become progress events while the error
 * output gathers in StderrLines. The cancel listener is registered before the child starts and
 * shares CancelState with the waiting thread: its handler sets the flag and kills the attached
 * child, and the flag decides the outcome after the wait. The child must be detached from that
 * state before it is destroyed, which the scope of Attached ensures.
 */
#include "downloads/ytdlp_run.hpp"

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>

#include <fmt/core.h>

#include "base/logging.hpp"
#include "base/process.hpp"
#include "base/utf8_text.hpp"
#include "downloads/log_targets.hpp"
#include "downloads/ytdlp_output.hpp"
#include "platform/event_send.hpp"

namespace orlavinth::downloads {
namespace {

// yt-dlp's error output is read for its last lines; a runaway child must not fill the memory.
constexpr std::size_t k_stderr_limit = 1 << 20;

// The second scan stops at `begin`, so a text of nothing but white space comes back empty, which
// query_ytdlp_title takes as no title.
std::string trim_text(std::string text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    std::size_t begin = 0;
    while (begin < text.size() && space(text[begin])) ++begin;
    std::size_t end = text.size();
    while (end > begin && space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The error output's lines, decoded lossily and joined with "\n"; the oldest go first past the limit.
class StderrLines {
public:
    void add(std::string_view raw) {
        std::string line = lossy_utf8(raw);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::lock_guard lock(m_mutex);
        // Each line counts one extra byte for its "\n". Past 1,048,576 bytes older lines are
        // dropped until the total fits, but the newest stays even when it alone is longer.
        m_bytes += line.size() + 1;
        m_lines.push_back(std::move(line));
        while (m_bytes > k_stderr_limit && m_lines.size() > 1) {
            m_bytes -= m_lines.front().size() + 1;
            m_lines.pop_front();
        }
    }
    std::string text() const {
        const std::lock_guard lock(m_mutex);
        std::string out;
        for (const std::string& line : m_lines) {
            if (!out.empty()) out += '\n';
            out += line;
        }
        return out;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<std::string> m_lines;
    std::size_t m_bytes = 0;
};

// Shared by the run and its `ytdlp-cancel` listener, which kills the child at once rather than at its next line.
struct CancelState {
    // Guards the flag and the pointer together, so a cancel either finds the child attached or
    // leaves a flag that Attached reads.
    std::mutex mutex;
    bool cancelled = false;
    process::Child* child = nullptr;  // while the run waits for it
};

class CancelListener {
public:
    CancelListener(const platform::AppHandle& app, std::shared_ptr<CancelState> state)
        : m_app(app), m_state(std::move(state)) {
        // The handler keeps its own share of the state instead of `this`, so the state stays valid
        // for as long as the handler exists.
        m_id = m_app.events().listen("ytdlp-cancel", [state = m_state](const std::string&) {
            const std::lock_guard lock(state->mutex);
            state->cancelled = true;
            // Killing under the lock keeps the child alive for the call: Attached needs the same
            // lock to clear the pointer, and the child is destroyed only after that.
            if (state->child != nullptr) state->child->kill();
        });
    }
    ~CancelListener() { m_app.events().unlisten(m_id); }
    CancelListener(const CancelListener&) = delete;
    CancelListener& operator=(const CancelListener&) = delete;

private:
    platform::AppHandle m_app;
    std::shared_ptr<CancelState> m_state;
    platform::ListenerId m_id = 0;
};

// Holds the child where the listener can reach it; the child stays ours.
class Attached {
public:
    Attached(CancelState& state, process::Child& child) : m_state(state) {
        const std::lock_guard lock(m_state.mutex);
        m_state.child = &child;
        // Catches a cancel that came after the listener was registered but before the child was
        // attached, when the handler found no child to kill.
        if (m_state.cancelled) child.kill();
    }
    ~Attached() {
        const std::lock_guard lock(m_state.mutex);
        m_state.child = nullptr;
    }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

private:
    CancelState& m_state;
};

void relay_progress(const platform::AppHandle& app, std::string_view line) {
    const std::optional<double> progress = ytdlp_progress_of_line(line);
    if (!progress) return;
    platform::Json payload = platform::Json::object();
    payload["stage"] = "downloading";
    // The percentage can read as "nan" or "inf", which JSON cannot carry as numbers.
    payload["progress"] = platform::finite_or_null(*progress);
    if (Result<void> sent = platform::emit_json_event(app, "link:progress", payload); !sent) {
        logging::log_error(std::move(sent).error().context("failed to emit"));
    }
}

}  // namespace

std::optional<std::string> query_ytdlp_title(const std::filesystem::path& exe, const std::string& url,
                                             const std::vector<std::string>& extra) {
    std::vector<std::string> argv{exe.string(), "--no-playlist", "--skip-download", "--print", "%(title)s"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // Everything after "--" is a link, so a link can never be read as an option.
    argv.emplace_back("--");
    argv.push_back(url);
    process::SpawnOptions options;
    options.group = process::ProcessGroup::new_group;
    Result<process::Captured> captured = process::run_and_capture(argv, std::move(options));
    // A failed start, a failed exit and, below, an empty title all end as nullopt, so the caller
    // cannot tell them apart.
    if (!captured || !captured->status.success()) return std::nullopt;
    std::string title = trim_text(lossy_utf8(captured->out));
    if (title.empty()) return std::nullopt;
    return title;
}

YtdlpOutcome run_ytdlp_download(const platform::AppHandle& app, const std::filesystem::path& exe,
                                const std::string& url, const std::string& out_path, const std::string& ffmpeg,
                                const std::vector<std::string>& extra) {
    std::vector<std::string> argv{exe.string(),
                                  "--progress-template",
                                  std::string(k_ytdlp_progress_template),
                                  "--no-playlist",
                                  "-x",
                                  "--audio-format",
                                  "m4a",
                                  "--ffmpeg-location",
                                  ffmpeg,
                                  "-o",
                                  out_path};
    // These have to come before "--", since yt-dlp would take options placed after it as links.
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.emplace_back("--");
    argv.push_back(url);

    auto cancel = std::make_shared<CancelState>();
    const CancelListener listener(app, cancel);
    auto errors = std::make_shared<StderrLines>();

    process::SpawnOptions options;
    // Its own group, so that a cancel also reaches the ffmpeg that yt-dlp starts.
    options.group = process::ProcessGroup::new_group;
    options.stdout_sink = process::OutputSink::lines([app](std::string_view line) { relay_progress(app, line); });
    options.stderr_sink = process::OutputSink::lines([errors](std::string_view line) { errors->add(line); });
    Result<process::Child> child = process::Child::spawn(argv, std::move(options));
    if (!child) return {YtdlpOutcome::End::not_runnable, {}, std::move(child).error()};

    Result<process::ExitStatus> status = [&] {
        // The wait holds no lock, so the cancel handler can get in meanwhile. `attached` is gone
        // when the lambda returns, before `child` can be destroyed.
        const Attached attached(*cancel, *child);
        return child->wait();
    }();
    bool cancelled = false;
    {
        const std::lock_guard lock(cancel->mutex);
        cancelled = cancel->cancelled;
    }
    // Tested before the exit status, because a killed child would otherwise count as failed; a
    // cancel that lands just as yt-dlp finishes is reported as cancelled too.
    if (cancelled) return {YtdlpOutcome::End::cancelled, {}, std::nullopt};
    if (!status) return {YtdlpOutcome::End::not_runnable, {}, std::move(status).error()};
    if (status->success()) return {YtdlpOutcome::End::finished, {}, std::nullopt};

    std::string text = errors->text();
    std::fprintf(stderr, "Error: %s\n", text.c_str());
    logging::debug(k_ytdlp_target, fmt::format("yt-dlp ended with {}", status->describe()));
    return {YtdlpOutcome::End::failed, std::move(text), std::nullopt};
}

}  // namespace orlavinth::downloads
