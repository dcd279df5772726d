/*
 * Creates a uniquely named folder per object and deletes it on destruction, and reads required
 * environment variables.
 */
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace orlavinth::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orlavinth_test_XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ec);
}

std::string test_env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') {
        ADD_FAILURE() << name << " is not set; run the tests through ctest";
        return {};
    }
    return v;
}

}  // namespace orlavinth::test
