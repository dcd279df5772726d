#include "cmd/app.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/build_info.hpp"
#include "engines/file_jobs.hpp"
#include "platform/hardware_info.hpp"
#include "shell/online_probe.hpp"
#include "shell/setup_state.hpp"
#include "sidecar_client/transcription_abort.hpp"

namespace orlavinth::cmd::app {
namespace {

// No optional features are compiled into this build.
Result<Json> get_build_features(const Call&) {
    return Json::array();
}

Result<std::vector<std::string>> get_argv(const Call& call) {
    return call.app.args();
}

// Seven hex digits of the source revision.
Result<std::string> get_commit_hash(const Call&) {
    return build_info::commit_hash();
}

// libgcc's test also checks that the OS saves the AVX registers.
Result<bool> is_avx2_enabled(const Call&) {
    static const bool enabled = __builtin_cpu_supports("avx2") != 0;
    return enabled;
}

// Read from the system: the web view rounds its processor count and masks its GPU's name.
Result<Json> get_hardware_info(const Call&) {
    const platform::HardwareInfo info = platform::hardware_info();
    Json out = Json::object();
    out["cores"] = info.logical_processors;
    out["memGB"] =
        info.memory_bytes
            ? Json(std::round(static_cast<double>(*info.memory_bytes) / (1024.0 * 1024.0 * 1024.0) * 10.0) / 10.0)
            : Json(nullptr);
    out["gpus"] = info.display_adapters;
    return out;
}

// Nothing is recorded or sent anywhere.
Result<void> track_analytics_event(const Call&, const std::string&, const std::optional<Json>&) {
    return {};
}

Result<bool> is_online(const Call&, std::optional<std::uint64_t> timeout) {
    std::chrono::milliseconds limit = shell::k_online_probe_timeout;
    if (timeout) {
        constexpr auto longest = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
        limit = std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(*timeout, longest)));
    }
    return shell::any_reachable(shell::online_probe_addresses(), limit);
}

// Whisper file jobs carry no id: this stops whatever sidecar transcription runs, as `abort_transcribe` does. An
// in-process file job stops by its own id.
Result<void> cancel_transcription(const Call&, const std::string& job_id) {
    sidecar_client::abort_running_transcriptions();
    engines::cancel_file_job(job_id);
    return {};
}

// Each notice is shown once: the first caller takes them all.
Result<std::vector<std::string>> take_startup_notices(const Call& call) {
    const std::shared_ptr<shell::StartupNotices> notices = call.app.states().get<shell::StartupNotices>();
    if (!notices) return std::vector<std::string>();
    return std::exchange(notices->lock()->texts, {});
}

}  // namespace

std::vector<CommandEntry> commands() {
    return {
        command("get_build_features", Kind::sync).run(get_build_features),
        command("get_argv", Kind::sync).run(get_argv),
        command("get_commit_hash", Kind::sync).run(get_commit_hash),
        command("is_avx2_enabled", Kind::sync).run(is_avx2_enabled),
        command("get_hardware_info", Kind::sync).run(get_hardware_info),
        command("track_analytics_event", Kind::sync)
            .args(required<std::string>("name"), optional<Json>("props"))
            .run(track_analytics_event),
        command("is_online", Kind::async).args(optional<std::uint64_t>("timeout")).run(is_online),
        command("cancel_transcription", Kind::async).args(required<std::string>("jobId")).run(cancel_transcription),
        command("take_startup_notices", Kind::sync).run(take_startup_notices),
    };
}

}  // namespace orlavinth::cmd::app
