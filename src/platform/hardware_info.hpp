// What the system says about this computer: logical processors, installed memory and display adapters. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orlavinth::platform {

struct HardwareInfo {
    unsigned logical_processors = 0;  // 0 when the system does not say
    std::optional<std::uint64_t> memory_bytes;
    std::vector<std::string> display_adapters;  // names, in the system's order
};

HardwareInfo hardware_info();

// The display adapters among the PCI devices under `devices` (one folder per device with `class`, `vendor` and
// `device` files), named from the first readable ID list of `id_lists`, else by a known vendor and the device id.
std::vector<std::string> pci_display_adapters(const std::filesystem::path& devices,
                                              const std::vector<std::filesystem::path>& id_lists);

}  // namespace orlavinth::platform
