/*
 * Posts a load request to a running sidecar and sends it again only when the send itself fails.
 * The request is built once, each retry first checks that the process is still alive, and any HTTP
 * answer ends the loop. When sending fails for good or the process has died, the error also
 * carries the captured standard error, if there is some.
 */
#include "sidecar_client/nolt_load.hpp"

#include <fmt/core.h>

#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/logging.hpp"
#include "base/utf8_text.hpp"
#include "sidecar_client/log_targets.hpp"

namespace orlavinth::sidecar_client {

namespace {

// The failure text at the end of nolt_load_model spells this number out, so the two change
// together.
constexpr int k_attempts = 3;
constexpr std::chrono::milliseconds k_first_pause{500};

}  // namespace

Sleeper real_sleeper() {
    return [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
}

std::string load_request_body(const std::string& model_path, std::optional<std::int32_t> gpu_device, GpuUse gpu) {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["path"] = model_path;
    if (gpu_device) body["gpu_device"] = *gpu_device;
    if (gpu == GpuUse::off) body["no_gpu"] = true;
    // The replace handler turns invalid UTF-8 in the path into U+FFFD; the default strict handler
    // would throw here.
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<void> nolt_load_model(const NoltProcess& process, const std::string& model_path,
                             std::optional<std::int32_t> gpu_device, GpuUse gpu, const Sleeper& sleep) {
    const http::Request request = http::Request::post(
        process.base_url() + "/v1/models/load", load_request_body(model_path, gpu_device, gpu), "application/json");
    std::optional<Error> last_send_error;
    for (int attempt = 1; attempt <= k_attempts; ++attempt) {
        if (attempt > 1) {
            if (!process.is_running()) {
                std::string message = "nolt process died during model loading";
                if (const std::string captured = process.captured_stderr(); !captured.empty()) {
                    message += "\n\nnolt stderr: " + captured;
                }
                return Error(std::move(message));
            }
            logging::debug(k_nolt_target, fmt::format("retrying load_model (attempt {})", attempt));
            // `attempt` is at least 2 here, so the shift is 1 or 2 and 500 ms becomes 1000, then
            // 2000.
            sleep(k_first_pause * (1 << (attempt - 1)));
        }
        Result<http::Response> response = process.client().send(request);
        if (!response) {
            last_send_error = std::move(response).error();
            continue;
        }
        if (!response->is_success()) return Error("nolt load_model failed: " + lossy_utf8(response->body));
        logging::debug(k_nolt_target, fmt::format("nolt model loaded: {}", model_path));
        return {};
    }
    // The loop ends without returning only when every send failed, so last_send_error is set; that
    // needs k_attempts to be at least 1.
    Error failure = std::move(*last_send_error).context("failed to send load_model request to nolt after 3 attempts");
    if (const std::string captured = process.captured_stderr(); !captured.empty()) {
        failure = std::move(failure).context("nolt stderr: " + captured);
    }
    return failure;
}

}  // namespace orlavinth::sidecar_client
