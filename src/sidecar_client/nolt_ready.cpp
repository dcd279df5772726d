#include "sidecar_client/nolt_ready.hpp"

#include <array>

#include "base/json_read.hpp"
#include "base/strict_json.hpp"
#include "base/utf8_text.hpp"

namespace orlavinth::sidecar_client {

namespace {

constexpr std::size_t k_diagnostic_bytes = 4096;

}  // namespace

Result<std::uint16_t> parse_ready_signal(std::string_view line) {
    nlohmann::ordered_json parsed = ORL_TRY(parse_strict_json(line));
    const nlohmann::ordered_json& value = parsed;
    if (!value.is_object()) return Error(invalid_type(value, "struct ReadySignal"));

    // Members in the object's order, as the reader visits them; then the missing ones.
    std::array<bool, 2> seen{};
    std::uint16_t port = 0;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.key() == "status") {
            seen[0] = true;
            ORL_TRY(JsonRead<std::string>::read(it.value()));
        } else if (it.key() == "port") {
            seen[1] = true;
            std::uint16_t read = ORL_TRY(JsonRead<std::uint16_t>::read(it.value()));
            port = read;
        }
    }
    if (!seen[0]) return Error(missing_field("status"));
    if (!seen[1]) return Error(missing_field("port"));
    return port;
}

std::string stderr_diagnostic(std::string_view first_line) {
    if (!is_valid_utf8(first_line)) return {};
    if (first_line.size() <= k_diagnostic_bytes) return std::string(first_line);
    std::size_t cut = k_diagnostic_bytes;
    // Step back over continuation bytes to the start of the character that byte 4096 belongs to.
    while (cut > 0 && (static_cast<unsigned char>(first_line[cut]) & 0xC0U) == 0x80U) --cut;
    return std::string(first_line.substr(0, cut));
}

}  // namespace orlavinth::sidecar_client
