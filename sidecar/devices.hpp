// The GPUs whisper can run on: ggml's GPU and integrated-GPU devices, in ggml's order, numbered from 0 over that
// list, which is how whisper.cpp counts its gpu_device.
#pragma once

#include <string>
#include <vector>

namespace nolt {

struct GpuDevice {
    int index = 0;
    std::string name;
    std::string description;
    std::string type;  // "gpu" or "igpu"
};

std::vector<GpuDevice> list_gpu_devices();

// One JSON array of {index, name, description, type}; "[]" without GPUs.
std::string gpu_devices_json(const std::vector<GpuDevice>& devices);

}  // namespace nolt
