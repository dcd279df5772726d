// What the app reads from nolt: the ready line, the first line of its error output, and the NDJSON event stream
// of a transcription, fed in pieces of every size the first byte picks.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "base/utf8_text.hpp"
#include "fuzz_input.hpp"
#include "sidecar_client/nolt_events.hpp"
#include "sidecar_client/nolt_ready.hpp"

using namespace orlavinth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    (void)sidecar_client::parse_ready_signal(text);
    (void)sidecar_client::parse_nolt_event(text);

    const std::string diagnostic = sidecar_client::stderr_diagnostic(text);
    fuzz::check(diagnostic.size() <= 4096 && is_valid_utf8(diagnostic), "a diagnostic is short, valid UTF-8");
    fuzz::check(text.starts_with(diagnostic), "a diagnostic is the start of the line");

    const std::size_t piece = text.empty() ? 1 : std::size_t{1} + static_cast<unsigned char>(text.front()) % 64U;
    sidecar_client::NoltLineDecoder decoder;
    std::deque<sidecar_client::NoltItem> items;
    for (std::size_t at = 0; at < text.size(); at += piece) decoder.feed(text.substr(at, piece), items);
    decoder.finish(items);
    std::size_t lines = 1;
    for (const char c : text) lines += c == '\n' ? 1 : 0;
    fuzz::check(items.size() <= lines, "at most one event per line");
    return 0;
}
