// yt-dlp's output: every line as a progress line of its standard output, the whole input as its error output.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "downloads/ytdlp_output.hpp"
#include "fuzz_input.hpp"

using namespace orlavinth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        (void)downloads::ytdlp_progress_of_line(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    (void)downloads::is_bot_check(text);
    const std::string details = downloads::ytdlp_error_details(text);
    fuzz::check(details.size() <= text.size(), "the details are a part of the output");
    const std::string first = downloads::first_line(text);
    fuzz::check(first.find('\n') == std::string::npos, "a first line holds no line feed");
    return 0;
}
