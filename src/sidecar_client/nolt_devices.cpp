/*
 * Runs the sidecar executable once with "devices", and turns the JSON it prints into GpuDevice
 * values. The output is parsed only after a successful exit; parsing is separate from running, so
 * it can be used on text alone. to_json() then gives a device the same four keys it was read from.
 */
#include "sidecar_client/nolt_devices.hpp"

#include "base/json_read.hpp"
#include "base/process.hpp"
#include "base/strict_json.hpp"
#include "base/text_trim.hpp"
#include "base/utf8_text.hpp"

namespace orlavinth::sidecar_client {

namespace {

// False for a missing key as well as for a value of the wrong type; `out` is then left as it was.
template <typename T>
bool read_member(const nlohmann::ordered_json& object, const char* key, T& out) {
    const auto it = object.find(key);
    if (it == object.end()) return false;
    Result<T> value = JsonRead<T>::read(*it);
    if (!value) return false;
    out = std::move(*value);
    return true;
}

}  // namespace

Result<std::vector<GpuDevice>> parse_gpu_devices(std::string_view output) {
    const Error failure("failed to parse nolt devices output");
    Result<nlohmann::ordered_json> parsed = parse_strict_json(output);
    if (!parsed || !parsed->is_array()) return failure;
    std::vector<GpuDevice> devices;
    for (const auto& element : *parsed) {
        // One bad element rejects the whole list, never just itself. An empty array is valid and
        // gives no devices.
        if (!element.is_object()) return failure;
        GpuDevice device;
        if (!read_member(element, "index", device.index) || !read_member(element, "name", device.name) ||
            !read_member(element, "description", device.description) || !read_member(element, "type", device.type)) {
            return failure;
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

Result<std::vector<GpuDevice>> list_gpu_devices(const std::filesystem::path& nolt) {
    Result<process::Captured> ran = process::run_and_capture({nolt.string(), "devices"});
    if (!ran) return std::move(ran).error().context("failed to run nolt devices");
    if (!ran->status.success()) {
        // The child's error output may hold bytes that are not UTF-8, so it is converted before it
        // goes into the message.
        return Error("nolt devices failed: " + std::string(trim_white_space(lossy_utf8(ran->err))));
    }
    return parse_gpu_devices(ran->out);
}

platform::Json to_json(const GpuDevice& device) {
    platform::Json out = platform::Json::object();
    out["index"] = device.index;
    out["name"] = device.name;
    out["description"] = device.description;
    out["type"] = device.type;
    return out;
}

}  // namespace orlavinth::sidecar_client
