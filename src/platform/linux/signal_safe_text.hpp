// Text built without allocation or locale, for signal handlers: a fixed buffer that drops what does not fit.
#pragma once

#include <cstddef>
#include <string_view>

namespace orlavinth::platform::signal_safe {

class FixedText {
public:
    void append(std::string_view text) {
        for (const char c : text) push(c);
    }

    void append_decimal(long long value) {
        if (value < 0) {
            push('-');
            // Negating the smallest value overflows; its digits come from the unsigned form.
            append_unsigned(0ULL - static_cast<unsigned long long>(value));
            return;
        }
        append_unsigned(static_cast<unsigned long long>(value));
    }

    // RFC 3339 in UTC with six fraction digits, as the log writes it: 2026-01-31T08:15:02.123456Z.
    void append_utc_timestamp(long long seconds, long microseconds) {
        long long days = seconds / 86400;
        long long in_day = seconds % 86400;
        if (in_day < 0) {
            in_day += 86400;
            days -= 1;
        }
        // Days since 1970-01-01 to a civil date (proleptic Gregorian).
        const long long z = days + 719468;
        const long long era = (z >= 0 ? z : z - 146096) / 146097;
        const long long doe = z - era * 146097;
        const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const long long mp = (5 * doy + 2) / 153;
        const long long day = doy - (153 * mp + 2) / 5 + 1;
        const long long month = mp < 10 ? mp + 3 : mp - 9;
        const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
        append_padded(year, 4);
        push('-');
        append_padded(month, 2);
        push('-');
        append_padded(day, 2);
        push('T');
        append_padded(in_day / 3600, 2);
        push(':');
        append_padded(in_day / 60 % 60, 2);
        push(':');
        append_padded(in_day % 60, 2);
        push('.');
        append_padded(microseconds, 6);
        push('Z');
    }

    std::string_view view() const { return {m_buffer, m_size}; }

private:
    void push(char c) {
        if (m_size < sizeof m_buffer) m_buffer[m_size++] = c;
    }

    void append_unsigned(unsigned long long value) {
        char digits[24];
        std::size_t n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0) push(digits[--n]);
    }

    void append_padded(long long value, int width) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && n < 23);
        for (int pad = width - n; pad > 0; --pad) push('0');
        while (n > 0) push(digits[--n]);
    }

    char m_buffer[512] = {};
    std::size_t m_size = 0;
};

}  // namespace orlavinth::platform::signal_safe
