// Force-included by scripts/check-tidy, and included by the fuzz build's <source_location> (tests/fuzz/include).
// clang 14 lacks __builtin_source_location, so libstdc++ 12's <source_location> declares nothing and every unit that
// includes base/error.hpp fails to parse. This stand-in gives the same interface (constexpr, not consteval: clang 14
// rejects a consteval call as a default argument in a template). gcc never sees it, so the regular build is
// unchanged.
#pragma once

#if defined(__clang__) && !__has_builtin(__builtin_source_location)
#include <cstdint>

namespace std {  // NOLINT(cert-dcl58-cpp): stands in for the declaration libstdc++ leaves out

struct source_location {
    static constexpr source_location current(const char* file = __builtin_FILE(),
                                             const char* function = __builtin_FUNCTION(),
                                             uint_least32_t line = __builtin_LINE(),
                                             uint_least32_t column = __builtin_COLUMN()) noexcept {
        source_location where;
        where.m_file = file;
        where.m_function = function;
        where.m_line = line;
        where.m_column = column;
        return where;
    }
    constexpr source_location() noexcept = default;
    constexpr uint_least32_t line() const noexcept { return m_line; }
    constexpr uint_least32_t column() const noexcept { return m_column; }
    constexpr const char* file_name() const noexcept { return m_file; }
    constexpr const char* function_name() const noexcept { return m_function; }

private:
    const char* m_file = "";
    const char* m_function = "";
    uint_least32_t m_line = 0;
    uint_least32_t m_column = 0;
};

}  // namespace std
#endif
