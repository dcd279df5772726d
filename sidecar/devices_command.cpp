/*
 * Prints the GPU list as one line of JSON on stdout, and failures on stderr.
 */
#include <cstdio>
#include <exception>

#include "commands.hpp"
#include "devices.hpp"
#include "log.hpp"

namespace nolt {

int run_devices() {
    try {
        const std::string json = gpu_devices_json(list_gpu_devices()) + "\n";
        std::fwrite(json.data(), 1, json.size(), stdout);
        // Output is buffered, so a write error may show only at the flush.
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: cannot list devices: %s\n", valid_utf8(e.what()).c_str());
        return 1;
    }
}

}  // namespace nolt
