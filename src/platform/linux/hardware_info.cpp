/*
 * Collects the processor count, the memory size and the names of the display adapters. Adapters
 * are found by walking the PCI device folders and keeping those of the display class; their hex
 * ids are then turned into names with the first id list that exists. Ids the list doesn't know get
 * a name built from the vendor and the device id, so each adapter kept yields one entry. Values
 * that can't be read are skipped or left at their defaults rather than reported as errors.
 */
#include "platform/hardware_info.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <map>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

namespace orlavinth::platform {
namespace {

namespace fs = std::filesystem;

// Ordered by vendor, then device, so that it can be a map key. An empty device marks the vendor's
// own entry.
struct PciId {
    std::string vendor;
    std::string device;
    bool operator<(const PciId& other) const { return std::tie(vendor, device) < std::tie(other.vendor, other.device); }
};

// The first line of a small sysfs file, lower-cased, without "0x".
std::string read_hex(const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    if (text.starts_with("0x")) text.erase(0, 2);
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Checks only the first four characters; longer text passes whatever follows them.
bool is_hex4(std::string_view s) {
    return s.size() >= 4 && std::all_of(s.begin(), s.begin() + 4, [](unsigned char c) { return std::isxdigit(c); });
}

// Looks up only the wanted ids: the list holds tens of thousands of lines.
// Vendor lines are "vvvv  Name", device lines "\tdddd  Name"; subsystem lines have two tabs.
// Vendor names are kept under an id with an empty device.
std::map<PciId, std::string> names_from(const fs::path& list, const std::vector<PciId>& wanted) {
    std::map<PciId, std::string> names;
    std::ifstream in(list);
    std::string line;
    std::string vendor;
    std::string vendor_name;
    auto lower = [](std::string s) {
        std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.starts_with("C ")) break;  // device classes follow the vendors
        // In "10de  Name" the id takes positions 0 to 3 and two spaces follow, so the name starts
        // at 6. The vendor is remembered because the device lines below it don't repeat it.
        if (line[0] != '\t' && is_hex4(line) && line.size() > 6) {
            vendor = lower(line.substr(0, 4));
            vendor_name = line.substr(6);
            for (const PciId& id : wanted)
                if (id.vendor == vendor) names[PciId{vendor, {}}] = vendor_name;
            continue;
        }
        // The leading tab shifts everything by one: in "\t1234  Name" the id starts at 1 and the
        // name at 7. A second tab marks a subsystem line, which is skipped.
        if (line.size() > 7 && line[0] == '\t' && line[1] != '\t' && is_hex4(line.substr(1))) {
            const std::string device = lower(line.substr(1, 4));
            for (const PciId& id : wanted)
                if (id.vendor == vendor && id.device == device) names[id] = vendor_name + " " + line.substr(7);
        }
    }
    return names;
}

std::string known_vendor(std::string_view vendor) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> vendors{{
        {"10de", "NVIDIA"},
        {"1002", "AMD"},
        {"8086", "Intel"},
    }};
    for (const auto& [id, name] : vendors)
        if (id == vendor) return std::string(name);
    return "PCI " + std::string(vendor);
}

}  // namespace

std::vector<std::string> pci_display_adapters(const fs::path& devices, const std::vector<fs::path>& id_lists) {
    std::vector<fs::path> folders;
    std::error_code ec;
    // A missing or unreadable folder sets ec and ends the loop without throwing; what was gathered
    // until then is still used.
    for (fs::directory_iterator it(devices, ec), end; !ec && it != end; it.increment(ec)) folders.push_back(it->path());
    // Directory order is unspecified; sorting by path keeps the adapters in the same order from
    // run to run.
    std::ranges::sort(folders);

    std::vector<PciId> adapters;
    for (const fs::path& folder : folders) {
        // Class 0x03xxxx: display controllers.
        if (!read_hex(folder / "class").starts_with("03")) continue;
        PciId id{read_hex(folder / "vendor"), read_hex(folder / "device")};
        // A file that can't be read gives an empty string, so an adapter with an incomplete id is
        // dropped here.
        if (id.vendor.size() != 4 || id.device.size() != 4) continue;
        // Equal ids are kept: two cards of the same model give two entries in the result.
        adapters.push_back(std::move(id));
    }
    if (adapters.empty()) return {};

    std::map<PciId, std::string> names;
    for (const fs::path& list : id_lists) {
        if (!fs::is_regular_file(list, ec)) continue;
        names = names_from(list, adapters);
        // Only the first list that exists is used, even when it lacks some of the wanted ids.
        break;
    }
    std::vector<std::string> out;
    for (const PciId& id : adapters) {
        if (auto found = names.find(id); found != names.end()) {
            out.push_back(found->second);
            continue;
        }
        // Falls back from the device to the vendor's name in the list, then to the built-in names.
        // Without a list, 10de and 1234 give "NVIDIA GPU 1234", while an unknown vendor abcd gives
        // "PCI abcd GPU 1234".
        auto vendor = names.find(PciId{id.vendor, {}});
        out.push_back((vendor != names.end() ? vendor->second : known_vendor(id.vendor)) + " GPU " + id.device);
    }
    return out;
}

HardwareInfo hardware_info() {
    HardwareInfo info;
    // sysconf returns -1 when it can't tell; the field then keeps its default.
    if (const long n = sysconf(_SC_NPROCESSORS_ONLN); n > 0) info.logical_processors = static_cast<unsigned>(n);
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    // Both factors are widened before multiplying, since a 32-bit long would overflow: 1048576
    // pages of 4096 bytes are already 2^32 bytes.
    if (pages > 0 && page_size > 0)
        info.memory_bytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
    info.display_adapters =
        pci_display_adapters("/sys/bus/pci/devices", {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"});
    return info;
}

}  // namespace orlavinth::platform
