/*
 * Installs file-only logging for one test and parses the result back as JSON, one event per line.
 * The constructor replaces whatever logging was active, and stop() or the destructor takes it down
 * again.
 */
#include "support/log_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <utility>

#include "base/logging.hpp"

namespace orlavinth::test {

LogFile::LogFile(std::filesystem::path file) : m_file(std::move(file)) {
    logging::reset_logging_for_tests();
    logging::Options options;
    options.filter_variable = "orlavinth=DEBUG";
    options.console_fd = -1;
    options.console_colors = false;
    const Result<void> ready = logging::setup_logging(m_file, options);
    EXPECT_TRUE(ready.ok()) << ready.error().chain();
}

LogFile::~LogFile() {
    stop();
}

void LogFile::stop() {
    // The flag keeps the destructor from resetting a second time, which would tear down logging
    // installed after an earlier stop().
    if (!m_stopped) logging::reset_logging_for_tests();
    m_stopped = true;
}

std::vector<std::string> LogFile::lines() const {
    std::vector<std::string> lines;
    std::ifstream in(m_file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<Json> LogFile::events() const {
    std::vector<Json> events;
    for (const std::string& line : lines()) {
        // Parsing without exceptions yields a discarded value on bad input, which is not an object
        // and so lands in the failure branch.
        Json event = Json::parse(line, nullptr, false);
        if (event.is_object()) {
            events.push_back(std::move(event));
        } else {
            ADD_FAILURE() << "not a log event: " << line;
        }
    }
    return events;
}

}  // namespace orlavinth::test
