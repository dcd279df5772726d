// What the account tests share: the service's settings pointed at a fake, logging into the test's folder at every
// level, and a check that no secret a flow handled was written to any file there.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/logging.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {

inline constexpr const char* k_anon_key = "sb_publishable_Test-Key_0123456789abcdefghijklmn";

// Points the account settings at `origin` for the life of the object.
class ServiceSettings {
public:
    ServiceSettings(const std::string& url, const std::string& key) {
        ::setenv("ORLAVINTH_SUPABASE_URL", url.c_str(), 1);
        ::setenv("ORLAVINTH_SUPABASE_ANON_KEY", key.c_str(), 1);
    }
    ~ServiceSettings() {
        ::unsetenv("ORLAVINTH_SUPABASE_URL");
        ::unsetenv("ORLAVINTH_SUPABASE_ANON_KEY");
    }
    ServiceSettings(const ServiceSettings&) = delete;
    ServiceSettings& operator=(const ServiceSettings&) = delete;
};

// Every event of every target goes to a log file in `folder`.
class VerboseLog {
public:
    explicit VerboseLog(const std::filesystem::path& folder) : m_file(folder / "log_test.txt") {
        std::filesystem::create_directories(folder);
        logging::reset_logging_for_tests();
        m_console_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        logging::Options options;
        options.filter_variable = "trace";
        options.console_fd = m_console_fd;
        EXPECT_TRUE(logging::setup_logging(m_file, options).ok());
    }
    ~VerboseLog() {
        logging::reset_logging_for_tests();
        ::close(m_console_fd);
    }
    VerboseLog(const VerboseLog&) = delete;
    VerboseLog& operator=(const VerboseLog&) = delete;

    std::string text() const {
        std::ifstream in(m_file);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    std::filesystem::path m_file;
    int m_console_fd = -1;
};

// Fails for every secret found in any file under `folder`.
inline void expect_no_secret_in_files(const std::filesystem::path& folder, const std::vector<std::string>& secrets) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        const std::string bytes = all.str();
        for (const std::string& secret : secrets) {
            if (secret.empty()) continue;
            EXPECT_EQ(bytes.find(secret), std::string::npos) << "a secret in " << entry.path();
        }
    }
}

}  // namespace orlavinth::test
