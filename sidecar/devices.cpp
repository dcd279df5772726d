/*
 * Walks ggml's device registry, keeps the GPU kinds and prints them as JSON.
 */
#include "devices.hpp"

#include <ggml-backend.h>

#include <nlohmann/json.hpp>

namespace nolt {

std::vector<GpuDevice> list_gpu_devices() {
    std::vector<GpuDevice> devices;
    for (std::size_t i = 0; i < ggml_backend_dev_count(); ++i) {
        ggml_backend_dev_t dev = ggml_backend_dev_get(i);
        // The `enum` keyword is required: ggml has a function of the same name, which hides the
        // type.
        const enum ggml_backend_dev_type type = ggml_backend_dev_type(dev);
        if (type != GGML_BACKEND_DEVICE_TYPE_GPU && type != GGML_BACKEND_DEVICE_TYPE_IGPU) continue;
        const char* name = ggml_backend_dev_name(dev);
        const char* description = ggml_backend_dev_description(dev);
        // The index is the list's size before the push, not ggml's own: with a CPU at 0 and GPUs
        // at 1 and 2, the GPUs get 0 and 1.
        devices.push_back(GpuDevice{static_cast<int>(devices.size()), name != nullptr ? name : "",
                                    description != nullptr ? description : "",
                                    type == GGML_BACKEND_DEVICE_TYPE_GPU ? "gpu" : "igpu"});
    }
    return devices;
}

std::string gpu_devices_json(const std::vector<GpuDevice>& devices) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const GpuDevice& d : devices) {
        list.push_back({{"index", d.index}, {"name", d.name}, {"description", d.description}, {"type", d.type}});
    }
    // -1 keeps the JSON on one line; `replace` swaps invalid UTF-8 from a driver's name for
    // U+FFFD, where the default handler would throw.
    return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace nolt
