// Small tar archives built in memory for the unpacking and download tests, with libarchive's writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orlavinth::test {

struct TarEntry {
    enum class Type { file, directory, symlink, hardlink };

    static TarEntry file(std::string path, std::string data) {
        return {std::move(path), Type::file, std::move(data), {}};
    }
    static TarEntry executable(std::string path, std::string data) {
        TarEntry e{std::move(path), Type::file, std::move(data), {}};
        e.mode = 0755;
        return e;
    }
    static TarEntry directory(std::string path) { return {std::move(path), Type::directory, {}, {}}; }
    static TarEntry symlink(std::string path, std::string target) {
        return {std::move(path), Type::symlink, {}, std::move(target)};
    }
    static TarEntry hardlink(std::string path, std::string target) {
        return {std::move(path), Type::hardlink, {}, std::move(target)};
    }

    std::string path;
    Type type = Type::file;
    std::string data;
    std::string target;
    unsigned mode = 0;  // 0: the type's usual permissions
};

enum class Compression { bzip2, gzip, none };

// The archive's bytes (pax format, so long names and any bytes in paths are kept as given).
std::string make_tar(const std::vector<TarEntry>& entries, Compression compression = Compression::bzip2);

// The bytes as one bzip2 stream, as they are: no tar around them.
std::string bzip2_stream(const std::string& bytes);

// Bytes that do not compress, so that an archive is as large as its content; the same for the same seed.
std::string noise(std::size_t size, std::uint32_t seed = 1);

void write_bytes(const std::filesystem::path& file, const std::string& bytes);
std::string read_bytes(const std::filesystem::path& file);

// Every regular file below `folder`, as "relative/path" -> content, and every folder as "relative/path/".
std::vector<std::string> list_tree(const std::filesystem::path& folder);

}  // namespace orlavinth::test
