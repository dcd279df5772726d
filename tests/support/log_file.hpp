// The process's log sent to a file of the test's own while this lives, and read back from it: for tests of what
// the code logs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace orlavinth::test {

class LogFile {
public:
    // In place of any logging an earlier test left installed: every event from DEBUG up, to the file alone.
    explicit LogFile(std::filesystem::path file);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Ends the logging; the file keeps what was written. Later calls do nothing.
    void stop();

    // The file's lines so far, as written.
    std::vector<std::string> lines() const;
    // Each line as the event it holds, its members in the file's order; a line that is no JSON object fails the
    // test.
    std::vector<Json> events() const;

private:
    std::filesystem::path m_file;
    bool m_stopped = false;
};

}  // namespace orlavinth::test
