#include "sidecar_client/nolt_binaries.hpp"

#include <string_view>
#include <system_error>
#include <utility>

#include "audio/ffmpeg.hpp"
#include "base/process.hpp"
#include "platform/executable.hpp"

namespace orlavinth::sidecar_client {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_nolt = "nolt";
constexpr std::string_view k_ffmpeg = "ffmpeg";
constexpr std::string_view k_nolt_diarize = "nolt-diarize";

// The resource folder is the folder of the running executable: the build and the installation keep the
// application and its companions together.
Result<fs::path> resource_dir() {
    Result<fs::path> exe = platform::current_executable();
    if (!exe) return std::move(exe).error().context("get resource dir");
    if (!exe->has_parent_path()) return Error("the executable's path has no folder").context("get resource dir");
    return exe->parent_path();
}

// Anything the file system reports on counts, whatever its kind.
std::optional<fs::path> existing(fs::path path) {
    std::error_code ec;
    if (fs::exists(path, ec)) return path;
    return std::nullopt;
}

}  // namespace

Result<fs::path> find_nolt_binary() {
    fs::path resources = ORL_TRY(resource_dir());
    // The folder of the executable is the resource folder itself here, so it needs no second look.
    if (auto beside = existing(resources / k_nolt)) return *beside;
    if (auto on_path = process::find_in_path(k_nolt)) return *on_path;
    return Error("nolt binary not found");
}

std::optional<fs::path> find_nolt_ffmpeg() {
    Result<fs::path> resources = resource_dir();
    if (!resources) return std::nullopt;
    if (auto beside = existing(*resources / k_ffmpeg)) return beside;
    if (Result<fs::path> found = audio::find_ffmpeg()) return *found;
    return std::nullopt;
}

std::optional<fs::path> find_nolt_diarize_binary() {
    Result<fs::path> resources = resource_dir();
    if (!resources) return std::nullopt;
    return existing(*resources / k_nolt_diarize);
}

}  // namespace orlavinth::sidecar_client
