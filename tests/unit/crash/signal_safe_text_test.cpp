// Text the crash handler builds without allocating: numbers and the log's time stamps.
#include <gtest/gtest.h>

#include <climits>

#include "platform/linux/signal_safe_text.hpp"

namespace orlavinth::platform::signal_safe {
namespace {

TEST(SignalSafeText, WritesTimeStampsAsTheLogDoes) {
    struct Case {
        long long seconds;
        long micros;
        const char* text;
    };
    // The microseconds are padded to six digits, so 5 becomes 000005. The two rows of 2024 lie one
    // microsecond apart across the end of February, and -1 must step back into 1969 rather than
    // round towards zero.
    const Case cases[] = {
        {0, 0, "1970-01-01T00:00:00.000000Z"},
        {951782400, 5, "2000-02-29T00:00:00.000005Z"},  // leap day of a year divisible by 400
        {1709251199, 999999, "2024-02-29T23:59:59.999999Z"},
        {1709251200, 0, "2024-03-01T00:00:00.000000Z"},
        {4102444800, 123456, "2100-01-01T00:00:00.123456Z"},  // 2100 is no leap year
        {4107542400, 0, "2100-03-01T00:00:00.000000Z"},
        {-1, 0, "1969-12-31T23:59:59.000000Z"},
    };
    for (const Case& c : cases) {
        // Appending adds to what is there, so each case needs a new buffer.
        FixedText text;
        text.append_utc_timestamp(c.seconds, c.micros);
        EXPECT_EQ(text.view(), c.text) << c.seconds;
    }
}

TEST(SignalSafeText, WritesDecimalsAndDropsWhatDoesNotFit) {
    FixedText text;
    text.append("code ");
    text.append_decimal(11);
    text.append(" ");
    text.append_decimal(-1073741819);
    text.append(" ");
    // LLONG_MIN has no positive counterpart in its type, so simply negating it would overflow.
    text.append_decimal(LLONG_MIN);
    EXPECT_EQ(text.view(), "code 11 -1073741819 -9223372036854775808");

    FixedText full;
    for (int i = 0; i < 100; ++i) full.append("0123456789");
    // Of the 1000 characters offered, 51 whole pieces make 510 and two more characters come from
    // the next, so a piece is cut to fit rather than dropped whole.
    EXPECT_EQ(full.view().size(), 512U);
}

}  // namespace
}  // namespace orlavinth::platform::signal_safe
