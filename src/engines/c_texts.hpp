// NUL-terminated copies of the texts and paths that sherpa-onnx records point to. The library takes what it
// needs during a create call, so an owner only has to outlive that call. Not synchronised.
#pragma once

#include <deque>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orlavinth::engines {

// A text with a NUL in it cannot reach the library whole. Thrown, so it ends the blocking job that asked for
// the copy; the job's caller reports it as that job's failure.
class NulInText : public std::invalid_argument {
public:
    NulInText() : std::invalid_argument("a text for sherpa-onnx holds a NUL character") {}
};

class CTexts {
public:
    CTexts() = default;
    CTexts(CTexts&&) noexcept = default;
    CTexts& operator=(CTexts&&) noexcept = default;
    CTexts(const CTexts&) = delete;
    CTexts& operator=(const CTexts&) = delete;

    // A copy that lives as long as this owner (moving the owner keeps it where it is). Throws NulInText.
    const char* to_c_string(std::string_view text);
    // The path's bytes exactly as the file system has them, so that the library opens this very file even when
    // its name is not valid UTF-8.
    const char* to_c_path(const std::filesystem::path& path);

private:
    std::deque<std::string> m_texts;  // a deque never moves its elements
};

// A complete sherpa-onnx configuration record with the texts it points to. Move-only: a copy would point into
// the other's texts.
template <typename Record>
struct SherpaConfig {
    Record record;
    CTexts texts;

    SherpaConfig() = default;
    SherpaConfig(SherpaConfig&&) noexcept = default;
    SherpaConfig& operator=(SherpaConfig&&) noexcept = default;
    SherpaConfig(const SherpaConfig&) = delete;
    SherpaConfig& operator=(const SherpaConfig&) = delete;
};

}  // namespace orlavinth::engines
