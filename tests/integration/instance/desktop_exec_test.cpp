// The desktop's own reading of the entry we write: GIO launches the executable we named, however odd its path,
// with the link as its one argument.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/url_scheme.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::platform {
namespace {

namespace fs = std::filesystem;

// Registers a small shell script as the link handler from a folder with an awkward name, lets GIO
// read the written entry and launch it, then compares the arguments the script recorded. The
// launched script runs on its own, so its output file has to be waited for before it is read. Each
// folder name gets a fresh temporary folder, so no result carries over.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool appears(const fs::path& file) {
    // Only a bound on a broken run.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Asks once more, so a file that turns up just at the deadline still counts.
    return fs::exists(file);
}

TEST(DesktopExec, GioStartsTheNamedExecutableWithTheLink) {
    // No "%": GIO looks for the program as written, before it turns "%%" back into "%".
    const char* folders[] = {
        "plain",       "with space", "quote\"d",       "dollar$HOME", "back`tick`",
        "back\\slash", "it's",       "semi;colon&(x)", "café",        "line\nbreak",
    };
    const std::string link = "orlavinth://auth/callback?code=x&state=a b";
    for (const char* name : folders) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        const fs::path program = dir / name / "orlavinth";
        const fs::path seen = dir / "seen.txt";
        fs::create_directories(program.parent_path());
        // The script prints "|" after each argument, so a link split at its space would read
        // "state=a|b|" instead of "state=a b|". It writes seen.part first and renames it, so
        // seen.txt is complete once it exists.
        std::ofstream(program) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << (dir / "seen.part").string() << "' && mv '"
                               << (dir / "seen.part").string() << "' '" << seen.string() << "'\n";
        fs::permissions(program, fs::perms::owner_all);

        const SchemeHandlerPlaces places{dir / "applications", dir / "mimeapps.list"};
        ASSERT_TRUE(register_scheme_handler(program, "orlavinth", places).ok());
        const fs::path entry = places.applications / k_desktop_id;
        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
        ASSERT_NE(info, nullptr) << read(entry);
        // The list only borrows the link's characters, so g_list_free releases the nodes and
        // leaves the string alone.
        GList* uris = g_list_append(nullptr, const_cast<char*>(link.c_str()));
        GError* error = nullptr;
        const gboolean launched = g_app_info_launch_uris(G_APP_INFO(info), uris, nullptr, &error);
        g_list_free(uris);
        g_object_unref(info);
        ASSERT_TRUE(launched) << (error != nullptr ? error->message : "") << "\n" << read(entry);

        ASSERT_TRUE(appears(seen)) << read(entry);
        EXPECT_EQ(read(seen), link + "|") << read(entry);
    }
}

}  // namespace
}  // namespace orlavinth::platform
