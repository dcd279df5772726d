// The GPUs the sidecar can use, as its "devices" run lists them. Blocking; any worker thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "platform/ipc.hpp"

namespace orlavinth::sidecar_client {

struct GpuDevice {
    std::int32_t index = 0;
    std::string name;
    std::string description;
    std::string type;
};

// One JSON array of objects with all four keys (a string description, never null); other keys ignored; a
// missing or repeated key, a wrong type or anything after the array fails.
Result<std::vector<GpuDevice>> parse_gpu_devices(std::string_view output);

// Runs `nolt devices` and waits for it: "failed to run nolt devices", "nolt devices failed: <stderr>" or
// "failed to parse nolt devices output".
Result<std::vector<GpuDevice>> list_gpu_devices(const std::filesystem::path& nolt);

// {"index", "name", "description", "type"}, in that order.
platform::Json to_json(const GpuDevice& device);

}  // namespace orlavinth::sidecar_client
