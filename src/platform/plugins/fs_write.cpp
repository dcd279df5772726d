// Writing files: whole files from bytes or text, files opened for writing through a resource, truncation.
#include <mutex>

#include "base/base64.hpp"
#include "platform/file_access.hpp"
#include "platform/plugins/fs_call.hpp"
#include "platform/plugins/resource_table.hpp"

namespace orlavinth::platform::plugins {
namespace {

// A file opened by `create`. One write at a time.
class WritableFile final : public Resource {
public:
    explicit WritableFile(files::OpenFile file) : m_file(std::move(file)) {}

    Result<void> write(std::string_view bytes) {
        const std::lock_guard lock(m_mutex);
        return m_file.write_all(bytes);
    }
    Result<void> set_length(std::uint64_t length) {
        const std::lock_guard lock(m_mutex);
        return m_file.set_length(length);
    }

private:
    std::mutex m_mutex;
    files::OpenFile m_file;  // guarded by m_mutex
};

void write_whole(const FsCall& call, Invocation& inv, std::string_view command, std::string data) {
    auto options = read_options<WriteFileOptions>(inv, command);
    if (refuse(inv, options)) return;
    auto path = read_path(call, inv, command, "path", options->base_dir);
    if (refuse(inv, path)) return;
    const bool append = options->append.value_or(false);
    const files::OpenFlags flags{.write = true,
                                 .append = append,
                                 .create = options->create.value_or(true),
                                 .create_new = options->create_new.value_or(false),
                                 .truncate = !append};
    reply_later(inv, [path = std::move(*path), flags, mode = options->mode, data = std::move(data)]() -> Result<Json> {
        auto file = ORL_TRY(files::OpenFile::open(path, flags, mode));
        if (auto written = file.write_all(data); !written) return std::move(written).error();
        return Json(nullptr);
    });
}

}  // namespace

void fs_write_file(const FsCall& call, Invocation& inv) {
    auto data = commands::read_required<Json>(inv.payload, "write_file", "data");
    if (refuse(inv, data)) return;
    auto bytes = bytes_from_json(*data);
    if (!bytes) return inv.reply.error(Json(commands::invalid_args("data", "write_file", bytes.error().message())));
    write_whole(call, inv, "write_file", std::move(*bytes));
}

void fs_write_text_file(const FsCall& call, Invocation& inv) {
    auto data = commands::read_required<std::string>(inv.payload, "write_text_file", "data");
    if (refuse(inv, data)) return;
    write_whole(call, inv, "write_text_file", std::move(*data));
}

void fs_create(const FsCall& call, Invocation& inv) {
    auto options = read_options<BaseDirOptions>(inv, "create");
    if (refuse(inv, options)) return;
    auto path = read_path(call, inv, "create", "path", options->base_dir);
    if (refuse(inv, path)) return;
    reply_later(inv,
                [path = std::move(*path), table = resource_table(call.app), window = inv.window]() -> Result<Json> {
                    auto file = ORL_TRY(files::OpenFile::open(path, {.write = true, .create = true, .truncate = true}));
                    return Json(table->add(window, std::make_shared<WritableFile>(std::move(file))));
                });
}

void fs_write(const FsCall& call, Invocation& inv) {
    auto rid = read_rid(inv.payload, "write");
    if (refuse(inv, rid)) return;
    auto data = commands::read_required<Json>(inv.payload, "write", "data");
    if (refuse(inv, data)) return;
    auto bytes = bytes_from_json(*data);
    if (!bytes) return inv.reply.error(Json(commands::invalid_args("data", "write", bytes.error().message())));
    auto file = resource_table(call.app)->get<WritableFile>(inv.window, *rid);
    if (refuse(inv, file)) return;
    reply_later(inv, [file = std::move(*file), bytes = std::move(*bytes)]() -> Result<Json> {
        if (auto written = file->write(bytes); !written) return std::move(written).error();
        return Json(bytes.size());
    });
}

void fs_truncate(const FsCall& call, Invocation& inv) {
    auto options = read_options<BaseDirOptions>(inv, "truncate");
    if (refuse(inv, options)) return;
    auto path = read_path(call, inv, "truncate", "path", options->base_dir);
    if (refuse(inv, path)) return;
    auto length = commands::read_optional<std::uint64_t>(inv.payload, "truncate", "len");
    if (refuse(inv, length)) return;
    reply_later(inv, [path = std::move(*path), length = length->value_or(0)]() -> Result<Json> {
        auto file = ORL_TRY(files::OpenFile::open(path, {.write = true}));
        if (auto done = file.set_length(length); !done) return std::move(done).error();
        return Json(nullptr);
    });
}

void fs_ftruncate(const FsCall& call, Invocation& inv) {
    auto rid = read_rid(inv.payload, "ftruncate");
    if (refuse(inv, rid)) return;
    auto length = commands::read_optional<std::uint64_t>(inv.payload, "ftruncate", "len");
    if (refuse(inv, length)) return;
    auto file = resource_table(call.app)->get<WritableFile>(inv.window, *rid);
    if (refuse(inv, file)) return;
    reply_later(inv, [file = std::move(*file), length = length->value_or(0)]() -> Result<Json> {
        if (auto done = file->set_length(length); !done) return std::move(done).error();
        return Json(nullptr);
    });
}

}  // namespace orlavinth::platform::plugins
