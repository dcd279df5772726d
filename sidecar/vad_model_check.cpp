/*
 * Walks through a voice-activity model file and accepts it only if every part has the expected
 * form. The path is opened and must be a regular file, whose size then bounds each read and skip.
 * The checks follow the order of the file: magic, type name, version, fixed hyper-parameters, then
 * tensor records up to the exact end. The reader only moves forward, so each check relies on the
 * earlier ones having consumed exactly their own bytes.
 */
#include "vad_model_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/unique_fd.hpp"
#include "log.hpp"

namespace nolt {
namespace {

constexpr std::uint32_t ggml_magic = 0x67676d6c;
constexpr std::string_view model_type_prefix = "silero";
constexpr std::int32_t max_type_length = 64;
constexpr std::int32_t max_name_length = 256;
constexpr int max_tensors = 64;
constexpr std::int32_t type_f32 = 0;
constexpr std::int32_t type_f16 = 1;

// The hyper-parameters after the version, as every converted Silero release has them; whisper.cpp builds its
// tensors and graph from these without checking them, and only this layout matches its graph.
constexpr std::array<std::int32_t, 19> silero_layout{
    512, 64,                                         // window and context, in samples
    4,                                               // encoder layers, then in, out, kernel of each
    129, 128, 3, 128, 64, 3, 64, 64, 3, 64, 128, 3,  //
    128, 128,                                        // LSTM input and hidden size
    128, 1,                                          // final convolution in and out
};

// Bounded forward reader over a descriptor it does not own. m_at never exceeds m_size, so m_size -
// m_at cannot wrap below zero, and a huge n is refused without the overflow that m_at + n could
// have.
class FileReader {
public:
    FileReader(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}

    bool read(void* out, std::size_t n) {
        if (n > m_size - m_at) return false;
        auto* dst = static_cast<char*>(out);
        for (std::size_t done = 0; done < n;) {
            // pread may return fewer bytes than asked, hence the loop. An interrupted call is
            // repeated; 0 means the file ended before the size taken at opening, and fails the
            // read.
            const ssize_t got = ::pread(m_fd, dst + done, n - done, static_cast<off_t>(m_at + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        // Moved only after a full read, so a failed one leaves the position where it was.
        m_at += n;
        return true;
    }
    bool i32(std::int32_t& out) {
        std::array<std::uint8_t, 4> b{};
        if (!read(b.data(), b.size())) return false;
        // Put together byte by byte as little-endian, whatever the host's order: 6c 6d 67 67 gives
        // 0x67676d6c. The casts to unsigned keep the shift by 24 out of the sign bit of an int.
        out =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                      static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
        return true;
    }
    bool skip(std::uint64_t n) {
        if (n > m_size - m_at) return false;
        m_at += n;
        return true;
    }
    bool at_end() const { return m_at == m_size; }

private:
    int m_fd;
    std::uint64_t m_size;
    std::uint64_t m_at = 0;
};

// One tensor record: header, dimensions, name, data, all within the file and of sizes the loader can hold.
bool tensor_fits(FileReader& file) {
    std::int32_t n_dims = 0;
    std::int32_t name_length = 0;
    std::int32_t type = 0;
    if (!file.i32(n_dims) || !file.i32(name_length) || !file.i32(type)) return false;
    // The lengths are signed in the file, so negative values are refused here, before the name
    // length is widened to unsigned for the skip.
    if (n_dims < 0 || n_dims > 4 || name_length < 1 || name_length > max_name_length) return false;
    if (type != type_f32 && type != type_f16) return false;
    std::uint64_t elements = 1;
    for (std::int32_t i = 0; i < n_dims; ++i) {
        std::int32_t extent = 0;
        if (!file.i32(extent) || extent < 1) return false;
        // Cannot overflow 64 bits: both factors are at most INT32_MAX, because the product is
        // checked after every step.
        elements *= static_cast<std::uint64_t>(extent);
        // The loader multiplies the extents in an int.
        if (elements > static_cast<std::uint64_t>(INT32_MAX)) return false;
    }
    // Name and data are only skipped, which still proves that they lie within the file. Extents 3,
    // 128, 129 make 49,536 elements, so 99,072 bytes as f16 or 198,144 as f32.
    return file.skip(static_cast<std::uint64_t>(name_length)) && file.skip(elements * (type == type_f32 ? 4 : 2));
}

bool is_silero_model(FileReader& file) {
    std::int32_t magic = 0;
    if (!file.i32(magic) || static_cast<std::uint32_t>(magic) != ggml_magic) return false;
    std::int32_t type_length = 0;
    // The upper limit is also the size of the buffer below, so the read cannot run past it.
    if (!file.i32(type_length) || type_length < 1 || type_length > max_type_length) return false;
    std::array<char, max_type_length> type{};
    if (!file.read(type.data(), static_cast<std::size_t>(type_length))) return false;
    // Only the start of the name has to match, so a suffix is allowed. A name shorter than the
    // prefix compares unequal, since substr stops at its end.
    if (std::string_view(type.data(), static_cast<std::size_t>(type_length)).substr(0, model_type_prefix.size()) !=
        model_type_prefix) {
        return false;
    }
    if (!file.skip(std::uint64_t{3} * 4)) return false;  // version: major, minor, patch
    for (const std::int32_t expected : silero_layout) {
        std::int32_t value = 0;
        if (!file.i32(value) || value != expected) return false;
    }
    int tensors = 0;
    while (!file.at_end()) {
        // Counted before it is read, so record 65 is refused unread. Stray bytes after the last
        // tensor are taken for another record and have to pass as one.
        if (++tensors > max_tensors || !tensor_fits(file)) return false;
    }
    // A file that ends right after the hyper-parameters has no tensors and is refused.
    return tensors > 0;
}

}  // namespace

Result<void> check_vad_model(const std::string& path) {
    const orlavinth::process::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // Type and size come from the open descriptor, not the path, so they describe the very file
    // that is read even if the path is replaced meanwhile.
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return make_error(ErrorCode::invalid_request, "VAD model file not found: " + shortened_path(path));
    }
    FileReader file(fd.get(), static_cast<std::uint64_t>(st.st_size));
    if (!is_silero_model(file)) {
        return make_error(ErrorCode::invalid_request, "Not a Silero VAD model in ggml format: " + shortened_path(path));
    }
    return {};
}

}  // namespace nolt
