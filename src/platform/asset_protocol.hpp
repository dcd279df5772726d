// The asset protocol for local files: "asset://localhost/<percent-encoded absolute path>" serves a file within
// the asset scope to the pages, with its MIME type from the extension and byte ranges so media can seek.
// This part is the protocol's logic; the web view backend serves it. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orlavinth::platform {

inline constexpr const char* k_local_asset_scheme = "asset";

// "%2Fhome%2Fa%20b.wav" -> "/home/a b.wav"; an error for a broken escape.
Result<std::string> percent_decode(std::string_view text);

// The file that a request path names: "/%2Fhome%2Fa.wav" (the encoded form pages use) or "/home/a.wav".
Result<std::filesystem::path> local_asset_path(std::string_view request_path);

// From the extension, without regard to case; "application/octet-stream" when unknown.
std::string mime_for(const std::filesystem::path& path);

// What to answer a request for a file of `size` bytes given its Range header.
struct RangeAnswer {
    enum class Kind { whole, partial, unsatisfiable };
    Kind kind = Kind::whole;
    std::uint64_t first = 0;   // partial: the first byte served
    std::uint64_t length = 0;  // partial: how many bytes from `first`
    bool to_end = false;       // partial: the answer runs to the end of the file
};

// Bounded ranges longer than this are answered with their first `k_max_bounded_range` bytes (Content-Range says
// so), which keeps an answer built in memory small; open ranges ("bytes=n-") stream from the file.
inline constexpr std::uint64_t k_max_bounded_range = 8 * 1024 * 1024;

// One range of "bytes=" is honoured ("a-b", "a-", "-n"); no header, another unit, several ranges or a
// malformed header answer the whole file; a range that starts past the end is unsatisfiable. A server that
// streams every answer passes its own `max_bounded`.
RangeAnswer answer_range(std::optional<std::string_view> range_header, std::uint64_t size,
                         std::uint64_t max_bounded = k_max_bounded_range);

// "bytes a-b/size" for a partial answer; "bytes */size" for an unsatisfiable one.
std::string content_range(const RangeAnswer& answer, std::uint64_t size);

}  // namespace orlavinth::platform
