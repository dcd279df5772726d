/*
 * Makes a program the user's handler for a URL scheme through two files: a desktop entry that
 * lists the program's MIME types, and the mimeapps.list that names the default application. Each
 * is read before it is replaced, so types registered earlier are carried over. The entry goes
 * first: if its write fails, the default list is left as it was.
 */
#include "platform/url_scheme.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include "base/process.hpp"
#include "platform/atomic_file.hpp"
#include "platform/dirs.hpp"
#include "platform/linux/desktop_entry.hpp"

namespace orlavinth::platform {
namespace {

using process::UniqueFd;

constexpr std::string_view k_application_name = "Orlavinth";

// The file's text, or "" when there is none yet. One that is there but cannot be read is an error: what is written
// in its place would lose what it holds.
Result<std::string> read_text(const std::filesystem::path& file) {
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        // ENOTDIR means a parent in the path is not a directory, so the file cannot be there
        // either.
        if (errno == ENOENT || errno == ENOTDIR) return std::string();
        return Error(std::generic_category().message(errno)).context("cannot read " + file.string());
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        // A signal came before any data; nothing was lost, so the read is repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error(std::generic_category().message(errno)).context("cannot read " + file.string());
        if (n == 0) return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace

SchemeHandlerPlaces user_scheme_handler_places() {
    return {user_data_dir() / "applications", user_config_dir() / "mimeapps.list"};
}

Result<void> register_scheme_handler(const std::filesystem::path& executable, std::string_view scheme,
                                     const SchemeHandlerPlaces& places) {
    // Done before any write: a failure here leaves both files untouched.
    auto program = ORL_TRY(desktop_entry::exec_argument(executable.native()));

    // Scheme "foo" gives "x-scheme-handler/foo".
    const std::string mime_type = "x-scheme-handler/" + std::string(scheme);
    const std::filesystem::path entry_file = places.applications / k_desktop_id;
    auto entry_text = ORL_TRY(read_text(entry_file));
    std::vector<std::string> types = desktop_entry::mime_types(entry_text);
    // Registering the same scheme again must not list its type twice.
    if (std::find(types.begin(), types.end(), mime_type) == types.end()) types.push_back(mime_type);
    if (auto written =
            write_file_atomically(entry_file, desktop_entry::application_entry(k_application_name, program, types));
        !written)
        return std::move(written).context("cannot write the desktop entry " + entry_file.string());

    // A mimeapps.list kept elsewhere and linked here (dotfile managers do so) is edited where it lies.
    std::error_code ec;
    std::filesystem::path mimeapps = places.mimeapps;
    // A missing list is not a symlink and goes on to be created. canonical() needs an existing
    // target, so a dangling link ends in an error.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(mimeapps, ec))) {
        mimeapps = std::filesystem::canonical(mimeapps, ec);
        if (ec) return Error(ec.message()).context("cannot follow " + places.mimeapps.string());
    }
    auto mimeapps_text = ORL_TRY(read_text(mimeapps));
    const std::string text = desktop_entry::with_default_application(mimeapps_text, mime_type, k_desktop_id);
    if (auto written = write_file_atomically(mimeapps, text); !written)
        return std::move(written).context("cannot write " + mimeapps.string());
    return {};
}

}  // namespace orlavinth::platform
