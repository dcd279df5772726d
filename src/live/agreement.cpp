/*
 * Turns repeated transcriptions of one growing stretch of audio into text that is committed piece
 * by piece. A pass writes the window to a temporary WAV, has the sidecar transcribe it under a
 * time limit, gathers the segments into one answer and hands that to the window. The window
 * compares it word by word with the previous answer, sends what is newly agreed and keeps the
 * answer for the next comparison. The committed count indexes into each answer of a window, which
 * works because the audio's start stays fixed; bytes, previous words and count are therefore
 * cleared together.
 */
#include "live/agreement.hpp"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <variant>

#include <fmt/core.h>

#include "base/logging.hpp"
#include "base/sync.hpp"
#include "base/text_trim.hpp"
#include "engines/live_events.hpp"
#include "live/audio_math.hpp"
#include "live/chunk_paths.hpp"

namespace orlavinth::live {
namespace {

namespace sc = sidecar_client;

std::string join(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out += ' ';
        out += words[i];
    }
    return out;
}

// GLib's letter test leaves numbers out, so the three number categories are accepted first: a
// digit, a Roman numeral sign and a fraction sign all count. Combining marks are in neither group
// and drop out of the key.
bool is_alphanumeric(gunichar c) {
    switch (g_unichar_type(c)) {
        case G_UNICODE_DECIMAL_NUMBER:
        case G_UNICODE_LETTER_NUMBER:
        case G_UNICODE_OTHER_NUMBER:
            return true;
        default:
            return g_unichar_isalpha(c) != 0;
    }
}

// Drops a transfer (sets its abort flag) that has not ended within `wait` of the watchdog's start.
class TransferWatchdog {
public:
    TransferWatchdog(std::chrono::milliseconds wait, std::shared_ptr<std::atomic<bool>> abort)
        : m_thread([this, wait, abort = std::move(abort)] {
              if (m_ended.wait_for(wait)) return;
              // Set before the abort flag, so a transfer that returns because of the abort finds
              // `fired()` already true.
              m_fired.store(true);
              abort->store(true);
          }) {}
    // Wakes the waiting thread at once; without it the join in `m_thread`'s destructor would last
    // for the rest of the wait.
    ~TransferWatchdog() { m_ended.fire(); }
    TransferWatchdog(const TransferWatchdog&) = delete;
    TransferWatchdog& operator=(const TransferWatchdog&) = delete;

    bool fired() const { return m_fired.load(); }

private:
    OneShotSignal m_ended;
    std::atomic<bool> m_fired{false};
    std::jthread m_thread;  // last: it starts once the rest is built and is joined before the rest goes
};

void send_segment(const platform::AppHandle& app, const std::string& text, double start, double end) {
    if (trim_white_space(text).empty()) return;
    (void)engines::emit_live_segment(app, {text, start, end, std::nullopt});
}

}  // namespace

// Serves comparison only; the text sent keeps its spelling. "Hello," and "hello" both give
// "hello", while a word of punctuation alone gives an empty key and so equals another such word.
// Invalid UTF-8 is compared byte for byte.
std::string normalize_word(std::string_view word) {
    std::string out;
    if (g_utf8_validate(word.data(), static_cast<gssize>(word.size()), nullptr) == 0) return std::string(word);
    for (const char* p = word.data(); p < word.data() + word.size(); p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (!is_alphanumeric(c)) continue;
        // The full mapping: one character may lower-case to several.
        const char* end = g_utf8_next_char(p);
        gchar* lower = g_utf8_strdown(p, end - p);
        out += lower;
        g_free(lower);
    }
    return out;
}

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::string current;
    const char* p = text.data();
    const char* const stop = text.data() + text.size();
    while (p < stop) {
        const char* next = g_utf8_find_next_char(p, stop);
        if (next == nullptr) next = stop;
        const gunichar c = g_utf8_get_char_validated(p, next - p);
        // Malformed sequences come back as values beyond the Unicode range; the bound keeps them
        // from the white space test, and their bytes stay in the word.
        if (c < 0x110000 && g_unichar_isspace(c) != 0) {
            if (!current.empty()) words.push_back(std::exchange(current, {}));
        } else {
            current.append(p, next);
        }
        p = next;
    }
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

// At least 1 byte per second keeps `seconds()` from dividing by zero. `m_max_bytes` reads
// `m_bytes_per_sec`, which must stay declared before it. 48 kHz stereo 16-bit gives 192,000 bytes
// per second and a limit of 2,304,000.
AgreementWindow::AgreementWindow(const SourceFormat& first_source)
    : m_format(first_source),
      m_bytes_per_sec(std::max<std::uint64_t>(1, first_source.bytes_per_second())),
      m_max_bytes(12 * m_bytes_per_sec) {}

double AgreementWindow::seconds() const {
    return static_cast<double>(m_bytes.size()) / static_cast<double>(m_bytes_per_sec);
}

void AgreementWindow::append(std::span<const std::byte> chunk, double t) {
    if (chunk.empty()) return;
    // A window past its limit is flushed by its next pass, but silence runs no pass: with every word committed
    // there is nothing left to flush, and the window starts afresh rather than growing for as long as it lasts.
    if (m_bytes.size() > m_max_bytes && !has_uncommitted()) {
        m_bytes.clear();
        m_prev_words.clear();
        m_committed = 0;
    }
    if (m_bytes.empty()) {
        // `t` is taken as the end of the chunk: 96,000 bytes at 192,000 per second with t = 5.0
        // start at 4.5. A NaN or negative start becomes 0.
        const double start = t - static_cast<double>(chunk.size()) / static_cast<double>(m_bytes_per_sec);
        m_start_sec = std::isnan(start) ? 0.0 : std::max(0.0, start);
    }
    m_bytes.insert(m_bytes.end(), chunk.begin(), chunk.end());
}

void AgreementWindow::apply(const std::string& answer, const platform::AppHandle& app) {
    std::vector<std::string> words = split_words(answer);
    const std::size_t n = words.size();
    // The answer is plain text without word times, so the window's length is spread evenly: 10
    // words over 8 s get 0.8 s each, and words [2, 5) run from 1.6 s to 4.0 s after the start.
    const double per_word = n == 0 ? 0.0 : seconds() / static_cast<double>(n);

    const std::size_t m = std::min(n, m_prev_words.size());
    std::size_t agreed = 0;
    while (agreed < m && normalize_word(m_prev_words[agreed]) == normalize_word(words[agreed])) ++agreed;
    // The count never falls within a window, as sent words are not withdrawn. With "the cat sat"
    // before, "the cat sits down" now and nothing committed yet, "the cat" is committed and "sits
    // down" becomes the partial.
    const std::uint64_t committed = std::max<std::uint64_t>(agreed, m_committed);

    // An answer may hold fewer words than are already committed; then nothing is sent and the
    // count stands.
    if (m_committed < committed && m_committed < n) {
        const std::size_t end = std::min<std::size_t>(n, committed);
        send_segment(app, join(words, m_committed, end), m_start_sec + static_cast<double>(m_committed) * per_word,
                     m_start_sec + static_cast<double>(end) * per_word);
    }
    m_committed = committed;

    if (m_bytes.size() <= m_max_bytes) {
        emit_live_partial(app, committed >= n ? std::string() : join(words, committed, n));
        m_prev_words = std::move(words);
        return;
    }
    // Full: the tail is committed as it stands and the window starts afresh.
    if (committed < n) {
        send_segment(app, join(words, committed, n), m_start_sec + static_cast<double>(committed) * per_word,
                     m_start_sec + seconds());
    }
    m_bytes.clear();
    m_prev_words.clear();
    m_committed = 0;
    emit_live_partial(app, {});
}

void AgreementWindow::flush(const platform::AppHandle& app) {
    // The last answer may be older than the newest audio, yet its words are spread over the window
    // as it is now. This test also rules out a zero divisor.
    if (m_prev_words.size() > m_committed) {
        const double per_word = seconds() / static_cast<double>(m_prev_words.size());
        send_segment(app, join(m_prev_words, m_committed, m_prev_words.size()),
                     m_start_sec + static_cast<double>(m_committed) * per_word, m_start_sec + seconds());
    }
    emit_live_partial(app, {});
    m_bytes.clear();
    m_prev_words.clear();
    m_committed = 0;
}

void run_agreement_pass(AgreementWindow& window, const AgreementContext& context) {
    if (!context.sidecar || window.empty()) return;
    const std::filesystem::path file = temp_file(context.env->temp_folder(), "live_agree_");
    if (Result<WrittenWav> written = write_temp_wav(file, window.bytes(), window.format()); !written) {
        logging::error(k_target,
                       fmt::format("live agreement: failed to write window WAV: {}", written.error().message()));
        remove_quietly(file);
        return;
    }
    // Entered only once the WAV is written: the failure above returns without the gate, so this
    // pairs with the one `leave` below.
    context.gate->enter();
    std::string answer;
    bool cut = false;  // the answer's stream broke off
    const auto sink = [&](const sc::NoltItem& item) {
        if (!item) {
            logging::error(k_target, fmt::format("live agreement stream error: {}", item.error().message()));
            cut = true;
            return;
        }
        if (const auto* segment = std::get_if<sc::SegmentEvent>(&*item)) {
            if (!answer.empty()) answer += ' ';
            answer += trim_white_space(segment->text);
        } else if (const auto* error = std::get_if<sc::ErrorEvent>(&*item)) {
            logging::error(k_target, fmt::format("live agreement nolt error: [{}] {}", error->code.value_or("unknown"),
                                                 error->message));
            emit_live_error(context.app, error->message);
        }
    };
    // The pass runs in the chunk loop, so the stop waits for it: a sidecar that never answers must not keep the
    // session from ending.
    const auto abort = std::make_shared<std::atomic<bool>>(false);
    Result<void> sent;
    bool timed_out = false;
    {
        // The inner scope joins the watchdog's thread before the outcome is judged, and `fired()`
        // is read only after the transfer has returned.
        const TransferWatchdog watchdog(context.env->recognition_wait, abort);
        sent = context.env->transcribe(*context.sidecar, live_chunk_options(*context.request, file), sink, abort);
        timed_out = watchdog.fired();
    }
    // The watchdog may fire as a complete answer arrives; only a transfer it cut short counts as no answer.
    if (timed_out && (cut || !sent)) {
        const auto waited = std::chrono::duration_cast<std::chrono::seconds>(context.env->recognition_wait).count();
        logging::warn(k_target, fmt::format("live agreement: the sidecar did not answer within {} s", waited));
        emit_live_error(context.app, fmt::format("Transcription failed: no answer within {} s", waited));
        // The empty answer still goes to `apply`: below the size limit it clears the partial and
        // the previous words but keeps the committed count, so agreement then needs two more
        // answers.
        answer.clear();
    } else if (!sent) {
        logging::error(k_target,
                       fmt::format("live agreement: failed to start transcribe stream: {}", sent.error().message()));
        emit_live_error(context.app, fmt::format("Transcription failed: {}", sent.error().message()));
        answer.clear();
    }
    remove_quietly(file);
    context.gate->leave();
    window.apply(answer, context.app);
}

}  // namespace orlavinth::live
