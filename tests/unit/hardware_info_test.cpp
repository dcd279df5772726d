/*
 * Checks how display adapters are named from a PCI device tree, and that the processor and memory
 * report is plausible. The fixture writes the tree as small text files in a temporary folder, one
 * subfolder per address, so the adapter tests do not depend on the machine. The last test asks the
 * real system and therefore checks only lower bounds.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/hardware_info.hpp"

namespace orlavinth::platform {
namespace {

namespace fs = std::filesystem;

class PciAdapters : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() /
                 ("hw-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The name can repeat from one run to the next, so anything left behind is removed first.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "devices");
    }
    void TearDown() override { fs::remove_all(m_root); }

    void device(const std::string& address, const std::string& cls, const std::string& vendor, const std::string& id) {
        const fs::path dir = m_root / "devices" / address;
        fs::create_directories(dir);
        // Values end in a newline, as they do in sysfs, so the reader has to cut it off.
        write(dir / "class", cls + "\n");
        write(dir / "vendor", vendor + "\n");
        write(dir / "device", id + "\n");
    }
    static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

    fs::path m_root;
};

TEST_F(PciAdapters, NamesDisplayControllersFromTheIdListInAddressOrderAndSkipsOtherDevices) {
    // The devices are made out of address order so that the sorting shows. Classes 0x0300 and
    // 0x0380 both count as display controllers, and the upper-case 73FF has to match 73ff in the
    // list.
    device("0000:01:00.0", "0x030000", "0x10de", "0x2504");
    device("0000:00:02.0", "0x030000", "0x8086", "0x5917");
    device("0000:00:1f.3", "0x040300", "0x8086", "0x9d71");  // audio
    device("0000:02:00.0", "0x038000", "0x1002", "0x73FF");
    // Device 2504 stands only below the class line "C 03", not below vendor 10de, so that card
    // gets its vendor's name and "GPU 2504".
    write(m_root / "pci.ids",
          "# comment\n"
          "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
          "\t73ff  Navi 23 [Radeon RX 6600/6600 XT/6600M]\n"
          "8086  Intel Corporation\n"
          "\t5917  UHD Graphics 620\n"
          "\t\t1028 0810  subsystem line, not a device\n"
          "10de  NVIDIA Corporation\n"
          "\t1234  Some other card\n"
          "C 03  Display controller\n"
          "\t2504  not a device of any vendor\n");
    EXPECT_EQ(
        pci_display_adapters(m_root / "devices", {m_root / "missing.ids", m_root / "pci.ids"}),
        (std::vector<std::string>{"Intel Corporation UHD Graphics 620", "NVIDIA Corporation GPU 2504",
                                  "Advanced Micro Devices, Inc. [AMD/ATI] Navi 23 [Radeon RX 6600/6600 XT/6600M]"}));
}

TEST_F(PciAdapters, WithoutAnIdListKnownVendorsStillNameTheCard) {
    device("0000:01:00.0", "0x030000", "0x10de", "0x2504");
    device("0000:00:02.0", "0x030000", "0x1af4", "0x1050");
    // Vendor 10de has a built-in short name, while 1af4 has none and is shown by its number.
    EXPECT_EQ(pci_display_adapters(m_root / "devices", {m_root / "missing.ids"}),
              (std::vector<std::string>{"PCI 1af4 GPU 1050", "NVIDIA GPU 2504"}));
    EXPECT_TRUE(pci_display_adapters(m_root / "no-such-folder", {}).empty());
}

TEST(HardwareInfo, ReportsTheSystemsProcessorsAndMemory) {
    const HardwareInfo info = hardware_info();
    EXPECT_GE(info.logical_processors, 1u);
    ASSERT_TRUE(info.memory_bytes.has_value());
    // A low bound that still catches a wrong unit: 8 GiB reported in kilobytes would be 8,388,608,
    // below the 67,108,864 asked for here.
    EXPECT_GT(*info.memory_bytes, 64u * 1024 * 1024);
}

}  // namespace
}  // namespace orlavinth::platform
