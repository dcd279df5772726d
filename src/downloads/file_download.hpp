// Streams one HTTP response body into a file, as the model, generic and archive downloads all do. The file is
// created only once the status has passed, each chunk is written as it arrives, and the body must be complete
// (as long as the server announced) and, when asked, begin with the format's signature. Any thread; the call
// blocks until the transfer has ended.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orlavinth::downloads {

// The first bytes every file of a format begins with.
struct FormatSignature {
    std::string_view magic;
    std::string_view name;  // for messages
};

inline constexpr FormatSignature k_whisper_signature{"lmgg", "Whisper model file"};
inline constexpr FormatSignature k_bzip2_signature{"BZh", "bzip2 archive"};
inline constexpr FormatSignature k_gguf_signature{"GGUF", "GGUF model file"};

enum class FileCreation {
    truncate,   // create, or truncate what is there
    exclusive,  // create a new file; an existing one is a failure
};

// Bytes of the body written so far, and the announced length (0 when none). Runs on the calling thread.
using ChunkProgress = std::function<void(std::uint64_t received, std::uint64_t total)>;

struct StreamRequest {
    std::string url;
    std::filesystem::path file;
    FileCreation creation = FileCreation::truncate;
    std::optional<FormatSignature> signature;
    std::optional<std::string> user_agent;  // none: no User-Agent header
    // Set from any thread to end the transfer; also looked at before each chunk is written.
    std::shared_ptr<std::atomic<bool>> abort;
    ChunkProgress on_progress;
};

// Where a transfer ended. Each failed state names what failed, so that callers can put their own words to it.
enum class StreamState {
    complete,
    request_failed,  // no usable response: sending, redirects, or a status outside 2xx
    create_failed,   // the file could not be created
    read_failed,     // the body broke off or stalled
    write_failed,    // the file could not be written
    incomplete,      // fewer bytes than the announced length
    wrong_format,    // the body does not begin with the signature
    aborted,
};

struct StreamOutcome {
    StreamState state = StreamState::request_failed;
    std::uint64_t received = 0;
    std::uint64_t total = 0;
    bool file_created = false;
    std::optional<Error> error;  // set for every failed state but `aborted`
};

StreamOutcome stream_to_file(const StreamRequest& request);

// Removes what a transfer left behind; a file that is already gone or cannot be removed is no failure.
void remove_quietly(const std::filesystem::path& file);

// The stall window of downloads: the transfer fails when less than one byte a second arrives for this long.
// 60 s, or the whole seconds of the setting ORLAVINTH_DOWNLOAD_STALL_SECONDS.
std::chrono::seconds stall_window();

}  // namespace orlavinth::downloads
