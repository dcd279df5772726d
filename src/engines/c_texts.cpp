/*
 * Stores each text in the owner's deque and returns its pointer, refusing NULs, which would end a
 * C string early.
 */
#include "engines/c_texts.hpp"

namespace orlavinth::engines {

const char* CTexts::to_c_string(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) throw NulInText();
    return m_texts.emplace_back(text).c_str();
}

const char* CTexts::to_c_path(const std::filesystem::path& path) {
    return to_c_string(std::string_view(path.native()));
}

}  // namespace orlavinth::engines
