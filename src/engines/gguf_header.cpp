#include "engines/gguf_header.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "base/utf8_text.hpp"

namespace orlavinth::engines::llama {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_gguf_magic = "GGUF";
// Version 1 had 32-bit counts; llama.cpp reads 2 and 3.
constexpr std::uint32_t k_gguf_oldest_version = 2;
constexpr std::uint32_t k_gguf_newest_version = 3;
// The sizes of llama.cpp's fixed per-layer and per-expert tables.
constexpr std::int64_t k_gguf_max_layers = 512;
constexpr std::int64_t k_gguf_max_experts = 512;
// The least a key/value pair (key length, type, one byte) and a tensor description (name length, dimension count
// of 0, type, offset) take: counts the rest of the file cannot hold are refused before any walk.
constexpr std::uint64_t k_gguf_min_pair_bytes = 8 + 4 + 1;
constexpr std::uint64_t k_gguf_min_tensor_bytes = 8 + 4 + 4 + 8;
// Longer keys and architecture names are walked over, not kept: none of those looked at comes near.
constexpr std::uint64_t k_gguf_kept_text_bytes = 256;
// Models carry a few dozen keys; the bound keeps what the walk remembers small whatever the file says.
constexpr std::uint64_t k_gguf_max_pairs = 65'536;
constexpr std::size_t k_gguf_buffer_bytes = std::size_t{64} * 1024;
constexpr std::string_view k_gguf_cut_off = "the header is cut off";

enum class GgufType : std::uint32_t { u8, i8, u16, i16, u32, i32, f32, boolean, string, array, u64, i64, f64, end };

// Bytes of one value of a fixed-size type; 0 for strings and arrays.
std::uint64_t gguf_value_bytes(GgufType type) {
    switch (type) {
        case GgufType::u8:
        case GgufType::i8:
        case GgufType::boolean:
            return 1;
        case GgufType::u16:
        case GgufType::i16:
            return 2;
        case GgufType::u32:
        case GgufType::i32:
        case GgufType::f32:
            return 4;
        case GgufType::u64:
        case GgufType::i64:
        case GgufType::f64:
            return 8;
        case GgufType::string:
        case GgufType::array:
        case GgufType::end:
            break;
    }
    return 0;
}

// An integer value as a signed 64-bit number; an unsigned one beyond that range as its largest value.
std::optional<std::int64_t> gguf_integer(GgufType type, const unsigned char* bytes) {
    std::uint64_t raw = 0;
    const std::uint64_t size = gguf_value_bytes(type);
    for (std::uint64_t i = size; i-- > 0;) raw = (raw << 8U) | bytes[i];
    const auto sign_extend = [&](unsigned bits) {
        const std::uint64_t sign = std::uint64_t{1} << (bits - 1U);
        return static_cast<std::int64_t>((raw ^ sign) - sign);
    };
    switch (type) {
        case GgufType::u8:
        case GgufType::u16:
        case GgufType::u32:
            return static_cast<std::int64_t>(raw);
        case GgufType::u64:
            return static_cast<std::int64_t>(std::min<std::uint64_t>(raw, std::numeric_limits<std::int64_t>::max()));
        case GgufType::i8:
            return sign_extend(8);
        case GgufType::i16:
            return sign_extend(16);
        case GgufType::i32:
            return sign_extend(32);
        case GgufType::i64:
            return static_cast<std::int64_t>(raw);
        default:
            return std::nullopt;
    }
}

// The file front to back through one buffer; every read is checked against the bytes the file has left.
class GgufBytes {
public:
    explicit GgufBytes(const fs::path& file) : m_in(file, std::ios::binary), m_buffer(k_gguf_buffer_bytes) {
        if (!m_in.seekg(0, std::ios::end)) return;
        const std::streamoff end = m_in.tellg();
        if (end < 0 || !m_in.seekg(0)) return;
        m_size = static_cast<std::uint64_t>(end);
        m_open = true;
    }

    bool is_open() const { return m_open; }
    std::uint64_t left() const { return m_size - m_taken; }

    // Copies the next `n` bytes to `out`, or steps over them when `out` is null.
    bool take(unsigned char* out, std::uint64_t n) {
        if (n > left()) return false;
        if (out == nullptr && n > m_filled - m_next) return seek_ahead(n);
        while (n > 0) {
            if (m_next == m_filled && !refill()) return false;
            const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(n, m_filled - m_next));
            if (out != nullptr) {
                std::memcpy(out, m_buffer.data() + m_next, part);
                out += part;
            }
            m_next += part;
            m_taken += part;
            n -= part;
        }
        return true;
    }

    template <typename T>
    std::optional<T> number() {
        unsigned char bytes[sizeof(T)];
        if (!take(bytes, sizeof(T))) return std::nullopt;
        T value = 0;
        for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<T>((value << 8U) | bytes[i]);
        return value;
    }

    // A length-prefixed text: kept when at most `keep` bytes long, otherwise stepped over and "" returned.
    std::optional<std::string> text(std::uint64_t keep) {
        const std::optional<std::uint64_t> length = number<std::uint64_t>();
        if (!length || *length > left()) return std::nullopt;
        if (*length > keep) return take(nullptr, *length) ? std::optional<std::string>("") : std::nullopt;
        std::string out(static_cast<std::size_t>(*length), '\0');
        if (!take(reinterpret_cast<unsigned char*>(out.data()), *length)) return std::nullopt;
        return out;
    }

private:
    bool refill() {
        m_in.read(reinterpret_cast<char*>(m_buffer.data()), static_cast<std::streamsize>(m_buffer.size()));
        m_filled = static_cast<std::size_t>(std::max<std::streamsize>(m_in.gcount(), 0));
        m_next = 0;
        return m_filled > 0;
    }

    bool seek_ahead(std::uint64_t n) {
        m_taken += n;
        m_next = m_filled = 0;
        m_in.clear();
        return static_cast<bool>(m_in.seekg(static_cast<std::streamoff>(m_taken)));
    }

    std::ifstream m_in;
    std::vector<unsigned char> m_buffer;
    std::size_t m_next = 0;  // m_buffer[m_next, m_filled) is not taken yet
    std::size_t m_filled = 0;
    std::uint64_t m_size = 0;
    std::uint64_t m_taken = 0;
    bool m_open = false;
};

// What the walk keeps: the architecture's name, every integer value under a key of a sane length, and the type of
// the alignment key.
struct GgufValues {
    std::optional<std::string> architecture;
    std::map<std::string, std::int64_t, std::less<>> integers;
    std::optional<GgufType> alignment_type;
};

std::string gguf_shown(std::string_view text) {
    return lossy_utf8(std::string(text));
}

// Steps over an array value: its element type, count and elements.
std::optional<std::string> gguf_skip_array(GgufBytes& bytes) {
    const std::optional<std::uint32_t> raw_type = bytes.number<std::uint32_t>();
    const std::optional<std::uint64_t> count = bytes.number<std::uint64_t>();
    if (!raw_type || !count) return std::string(k_gguf_cut_off);
    const auto type = static_cast<GgufType>(*raw_type);
    if (type >= GgufType::end || type == GgufType::array) {
        return fmt::format("an array holds values of type {}", *raw_type);
    }
    if (type != GgufType::string) {
        const std::uint64_t size = gguf_value_bytes(type);
        if (*count > bytes.left() / size || !bytes.take(nullptr, *count * size)) return std::string(k_gguf_cut_off);
        return std::nullopt;
    }
    if (*count > bytes.left() / 8) return std::string(k_gguf_cut_off);
    for (std::uint64_t i = 0; i < *count; ++i) {
        if (!bytes.text(0)) return std::string(k_gguf_cut_off);
    }
    return std::nullopt;
}

std::optional<std::string> gguf_walk_pair(GgufBytes& bytes, std::set<std::string, std::less<>>& seen,
                                          GgufValues& values) {
    const std::optional<std::string> key = bytes.text(k_gguf_kept_text_bytes);
    const std::optional<std::uint32_t> raw_type = bytes.number<std::uint32_t>();
    if (!key || !raw_type) return std::string(k_gguf_cut_off);
    if (!key->empty() && !seen.insert(*key).second) return fmt::format("the key {} is repeated", gguf_shown(*key));
    const auto type = static_cast<GgufType>(*raw_type);
    if (type >= GgufType::end) return fmt::format("the key {} has a value of type {}", gguf_shown(*key), *raw_type);
    if (*key == "general.alignment") values.alignment_type = type;
    if (type == GgufType::array) return gguf_skip_array(bytes);
    if (type == GgufType::string) {
        std::optional<std::string> text = bytes.text(*key == "general.architecture" ? k_gguf_kept_text_bytes : 0);
        if (!text) return std::string(k_gguf_cut_off);
        if (*key == "general.architecture") values.architecture = std::move(*text);
        return std::nullopt;
    }
    unsigned char value[8] = {};
    if (!bytes.take(value, gguf_value_bytes(type))) return std::string(k_gguf_cut_off);
    if (const std::optional<std::int64_t> number = gguf_integer(type, value); number && !key->empty()) {
        values.integers[*key] = *number;
    }
    return std::nullopt;
}

// The reason the header does not hold together, or nothing.
std::optional<std::string> gguf_walk(GgufBytes& bytes, GgufValues& values) {
    if (!bytes.is_open()) return std::string("the file cannot be read");
    unsigned char magic[4];
    if (!bytes.take(magic, sizeof magic) || std::memcmp(magic, k_gguf_magic.data(), sizeof magic) != 0) {
        return std::string("not a GGUF file");
    }
    const std::optional<std::uint32_t> version = bytes.number<std::uint32_t>();
    const std::optional<std::uint64_t> tensors = bytes.number<std::uint64_t>();
    const std::optional<std::uint64_t> pairs = bytes.number<std::uint64_t>();
    if (!version || !tensors || !pairs) return std::string(k_gguf_cut_off);
    if (*version < k_gguf_oldest_version || *version > k_gguf_newest_version) {
        return fmt::format("GGUF version {} is not read", *version);
    }
    if (*pairs > k_gguf_max_pairs || *pairs > bytes.left() / k_gguf_min_pair_bytes) {
        return fmt::format("{} keys are more than the file can hold", *pairs);
    }
    if (*tensors > bytes.left() / k_gguf_min_tensor_bytes) {
        return fmt::format("{} tensors are more than the file can hold", *tensors);
    }
    std::set<std::string, std::less<>> seen;
    for (std::uint64_t i = 0; i < *pairs; ++i) {
        if (std::optional<std::string> fault = gguf_walk_pair(bytes, seen, values)) return fault;
    }
    if (values.alignment_type) {
        const auto found = values.integers.find("general.alignment");
        const std::int64_t alignment = found == values.integers.end() ? 0 : found->second;
        if (*values.alignment_type != GgufType::u32 || alignment == 0 || (alignment & (alignment - 1)) != 0) {
            return std::string("general.alignment is not a power of two in 32 bits");
        }
    }
    return std::nullopt;
}

// The layer and expert counts llama.cpp asserts on when it reads them.
std::optional<std::string> gguf_unsafe_counts(const GgufValues& values) {
    if (!values.architecture || values.architecture->empty()) return std::nullopt;  // refused by llama.cpp itself
    const std::string arch = gguf_shown(*values.architecture);
    const auto value_of = [&](std::string_view name) -> std::optional<std::int64_t> {
        const auto found = values.integers.find(*values.architecture + "." + std::string(name));
        if (found == values.integers.end()) return std::nullopt;
        return found->second;
    };
    if (const std::optional<std::int64_t> layers = value_of("block_count");
        layers && (*layers < 1 || *layers > k_gguf_max_layers)) {
        return fmt::format("{}.block_count is {}, outside 1 to {}", arch, *layers, k_gguf_max_layers);
    }
    const std::optional<std::int64_t> experts = value_of("expert_count");
    const std::int64_t used = value_of("expert_used_count").value_or(0);
    if (experts && (*experts < 0 || *experts > k_gguf_max_experts)) {
        return fmt::format("{}.expert_count is {}, outside 0 to {}", arch, *experts, k_gguf_max_experts);
    }
    if (experts.value_or(0) == 0) {
        if (used == 0) return std::nullopt;
        if (!experts) return fmt::format("{0}.expert_used_count is {1} without {0}.expert_count", arch, used);
        return fmt::format("{0}.expert_used_count is {1} while {0}.expert_count is 0", arch, used);
    }
    if (used < 1 || used > *experts) {
        return fmt::format("{0}.expert_used_count is {1}, outside 1 to {0}.expert_count ({2})", arch, used, *experts);
    }
    return std::nullopt;
}

}  // namespace

GgufCheck check_gguf_header(const fs::path& file) {
    GgufBytes bytes(file);
    GgufValues values;
    if (std::optional<std::string> fault = gguf_walk(bytes, values)) return {GgufFault::malformed, std::move(*fault)};
    if (std::optional<std::string> fault = gguf_unsafe_counts(values)) {
        return {GgufFault::unsafe, "the model file's " + *fault};
    }
    return {};
}

}  // namespace orlavinth::engines::llama
