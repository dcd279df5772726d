// Reading files: whole files as bytes or text, and text line by line through a resource.
#include <mutex>

#include "base/base64.hpp"
#include "base/utf8_text.hpp"
#include "platform/file_access.hpp"
#include "platform/plugins/fs_call.hpp"
#include "platform/plugins/resource_table.hpp"

namespace orlavinth::platform::plugins {
namespace {

Result<std::string> read_whole(const fs::path& path) {
    auto file = ORL_TRY(files::OpenFile::open(path, {.read = true}));
    return file.read_to_end();
}

// Hands out one line per call; a final line without a line break counts too. One caller at a time.
class LineReader final : public Resource {
public:
    explicit LineReader(files::OpenFile file) : m_file(std::move(file)) {}

    // The next line without its "\n" or "\r\n"; none at the end.
    Result<std::optional<std::string>> next() {
        const std::lock_guard lock(m_mutex);
        for (;;) {
            const std::size_t end = m_buffer.find('\n', m_scanned);
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                m_scanned = 0;
                if (line.ends_with('\r')) line.pop_back();
                return std::optional<std::string>(lossy_utf8(line));
            }
            m_scanned = m_buffer.size();
            if (m_at_end) {
                if (m_buffer.empty()) return std::optional<std::string>();
                std::string rest = lossy_utf8(m_buffer);
                m_buffer.clear();
                m_scanned = 0;
                return std::optional<std::string>(std::move(rest));
            }
            char chunk[64 * 1024];
            auto n = ORL_TRY(m_file.read_some(chunk, sizeof chunk));
            if (n == 0) m_at_end = true;
            m_buffer.append(chunk, n);
        }
    }

private:
    std::mutex m_mutex;
    files::OpenFile m_file;     // guarded by m_mutex
    std::string m_buffer;       // read, not yet handed out; guarded by m_mutex
    std::size_t m_scanned = 0;  // bytes of m_buffer known to hold no line break; guarded by m_mutex
    bool m_at_end = false;      // guarded by m_mutex
};

}  // namespace

Result<std::string> fs_read_file(const Call& /*call*/, std::optional<BaseDirOptions> /*options*/,
                                 const fs::path& path) {
    auto bytes = ORL_TRY(read_whole(path));
    return to_base64(bytes);
}

Result<std::string> fs_read_text_file(const Call& /*call*/, std::optional<BaseDirOptions> /*options*/,
                                      const fs::path& path) {
    auto bytes = ORL_TRY(read_whole(path));
    // As a decoder in the page would: invalid sequences become U+FFFD.
    return lossy_utf8(bytes);
}

Result<ResourceId> fs_read_text_file_lines(const Call& call, std::optional<BaseDirOptions> /*options*/,
                                           const fs::path& path) {
    auto file = ORL_TRY(files::OpenFile::open(path, {.read = true}));
    return resource_table(call.app)->add(call.window, std::make_shared<LineReader>(std::move(file)));
}

Result<Json> fs_read_text_file_lines_next(const Call& call, ResourceId rid) {
    auto table = resource_table(call.app);
    auto reader = ORL_TRY(table->get<LineReader>(call.window, rid));
    auto line = ORL_TRY(reader->next());
    if (line.has_value()) return Json::array({std::move(*line), false});
    // Done: the reader is of no further use.
    (void)table->close(call.window, rid);
    return Json::array({nullptr, true});
}

}  // namespace orlavinth::platform::plugins
