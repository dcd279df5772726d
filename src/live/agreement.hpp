// The agreement pass of the sidecar path: a growing window of the first source's audio (up to 12 s) is sent
// whole at every tick; the leading words on which two consecutive answers agree are committed once as
// `live_segment`, the rest of the newest answer is sent as `live_partial`. A full window commits its tail as it
// stands and starts afresh. Runs inside the session task, one pass at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "live/capture.hpp"
#include "live/environment.hpp"
#include "live/options.hpp"
#include "live/session_parts.hpp"

namespace orlavinth::live {

// The comparison key of a word: its Unicode letters and digits, lower-cased.
std::string normalize_word(std::string_view word);

// Words at runs of Unicode white space.
std::vector<std::string> split_words(std::string_view text);

class AgreementWindow {
public:
    explicit AgreementWindow(const SourceFormat& first_source);

    // A tick's chunk of the first source, taken at session time `t`; the first chunk of a window dates it.
    void append(std::span<const std::byte> chunk, double t);
    bool empty() const { return m_bytes.empty(); }
    // The previous answer has words not yet committed.
    bool has_uncommitted() const { return m_prev_words.size() > m_committed; }

    const Bytes& bytes() const { return m_bytes; }
    const SourceFormat& format() const { return m_format; }

    // Commits what the new answer agrees on and sends the partial text, or flushes a full window.
    void apply(const std::string& answer, const platform::AppHandle& app);
    // At the stop: the words of the previous answer not yet committed, then an empty partial.
    void flush(const platform::AppHandle& app);

private:
    double seconds() const;

    SourceFormat m_format;
    Bytes m_bytes;
    double m_start_sec = 0.0;
    std::vector<std::string> m_prev_words;
    std::uint64_t m_committed = 0;
    std::uint64_t m_bytes_per_sec = 1;
    std::uint64_t m_max_bytes = 12;
};

struct AgreementContext {
    platform::AppHandle app;
    std::shared_ptr<const Environment> env;
    const LiveRequest* request = nullptr;
    std::optional<SidecarAddress> sidecar;
    std::shared_ptr<ChunkGate> gate;
};

// One pass over a non-empty window: writes it to "live_agree_{}.wav", waits for the sidecar's answer, and applies
// it. Does nothing without a sidecar.
void run_agreement_pass(AgreementWindow& window, const AgreementContext& context);

}  // namespace orlavinth::live
