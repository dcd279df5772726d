#include "platform/url_scheme.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/atomic_file.hpp"
#include "platform/dirs.hpp"
#include "platform/linux/desktop_entry.hpp"

namespace orlavinth::platform {
namespace {

constexpr std::string_view k_application_name = "Orlavinth";

// The file's text, or "" when it cannot be read (missing the first time).
std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

SchemeHandlerPlaces user_scheme_handler_places() {
    return {user_data_dir() / "applications", user_config_dir() / "mimeapps.list"};
}

Result<void> register_scheme_handler(const std::filesystem::path& executable, std::string_view scheme,
                                     const SchemeHandlerPlaces& places) {
    auto program = desktop_entry::exec_argument(executable.native());
    if (!program) return std::move(program).error();

    const std::string mime_type = "x-scheme-handler/" + std::string(scheme);
    const std::filesystem::path entry_file = places.applications / k_desktop_id;
    std::vector<std::string> types = desktop_entry::mime_types(read_text(entry_file));
    if (std::find(types.begin(), types.end(), mime_type) == types.end()) types.push_back(mime_type);
    if (auto written =
            write_file_atomically(entry_file, desktop_entry::application_entry(k_application_name, *program, types));
        !written)
        return std::move(written).context("cannot write the desktop entry " + entry_file.string());

    // A mimeapps.list kept elsewhere and linked here (dotfile managers do so) is edited where it lies.
    std::error_code ec;
    std::filesystem::path mimeapps = places.mimeapps;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(mimeapps, ec))) {
        mimeapps = std::filesystem::canonical(mimeapps, ec);
        if (ec) return Error(ec.message()).context("cannot follow " + places.mimeapps.string());
    }
    const std::string text = desktop_entry::with_default_application(read_text(mimeapps), mime_type, k_desktop_id);
    if (auto written = write_file_atomically(mimeapps, text); !written)
        return std::move(written).context("cannot write " + mimeapps.string());
    return {};
}

}  // namespace orlavinth::platform
