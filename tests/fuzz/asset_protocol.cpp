// The asset protocol: a page's request path decoded into a file and the front end's routing of the same path,
// and a Range header answered for a file size.
// Input: the request path, "\n", the Range header ("-" for none), "\n", the file size in decimal.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_input.hpp"
#include "platform/asset_protocol.hpp"
#include "platform/asset_routing.hpp"

using namespace orlavinth;

namespace {

void check_range(std::optional<std::string_view> header, std::uint64_t size, std::uint64_t max_bounded) {
    const platform::RangeAnswer answer = platform::answer_range(header, size, max_bounded);
    using Kind = platform::RangeAnswer::Kind;
    if (answer.kind == Kind::partial) {
        fuzz::check(answer.first < size, "a partial answer starts inside the file");
        fuzz::check(answer.length > 0 && answer.length <= size - answer.first, "a partial answer ends inside the file");
        if (answer.to_end) {
            fuzz::check(answer.first + answer.length == size, "an answer to the end reaches the end");
        } else {
            fuzz::check(answer.length <= max_bounded, "a bounded answer is cut to its limit");
        }
    }
    if (answer.kind != Kind::whole) {
        const std::string range = platform::content_range(answer, size);
        fuzz::check(range.starts_with("bytes "), "Content-Range names its unit");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::fields(fuzz::as_text(data, size), 3);

    if (auto path = platform::local_asset_path(parts[0])) {
        fuzz::check(path->is_absolute(), "an asset path is absolute");
        fuzz::check(path->native().find('\0') == std::string::npos, "an asset path holds no NUL");
        for (const auto& component : *path) fuzz::check(component != "..", "an asset path never climbs");
        (void)platform::mime_for(*path);
    }
    (void)platform::percent_decode(parts[0]);
    (void)platform::resolve_asset(parts[0]);

    std::uint64_t file_size = 1000;
    const std::string_view size_text = parts[2];
    (void)std::from_chars(size_text.data(), size_text.data() + size_text.size(), file_size);
    const std::optional<std::string_view> header =
        parts[1] == "-" ? std::nullopt : std::optional<std::string_view>(parts[1]);
    check_range(header, file_size, platform::k_max_bounded_range);
    check_range(header, file_size, 1);  // a server that streams: every bounded range cut to one byte
    return 0;
}
