/*
 * Feeds a simulated download, chunk by chunk, through a progress thinner and compares the byte
 * counts it lets through with expected lists. One helper plays the download, and a table runs it
 * for three rules, with and without an announced length.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "downloads/progress_thinning.hpp"

namespace orlavinth::downloads {
namespace {

using Counts = std::vector<std::uint64_t>;

// The counts at which a body of `size` bytes arriving in `chunk`-byte pieces is reported.
Counts reports(const ThinningRule& rule, std::uint64_t size, std::uint64_t chunk, bool announced) {
    ProgressThinner thinner(rule);
    Counts out;
    // The last piece is cut to what is left, so the loop ends exactly at size. The chunk must not
    // be 0, or the loop would not advance.
    for (std::uint64_t received = 0; received < size;) {
        received = std::min(size, received + chunk);
        // A total of 0 stands for a length the server did not announce.
        if (thinner.take(received, announced ? size : 0)) out.push_back(received);
    }
    return out;
}

TEST(ProgressThinning, ReportsAtTheStepsOfEachKind) {
    struct Case {
        const char* what;
        ThinningRule rule;
        std::uint64_t size;
        std::uint64_t chunk;
        bool announced;
        Counts expected;
    };
    // The generic rule counts from its last report: 2'097'152 is not beyond 2 MiB, so the next
    // chunk, 2'162'688, is reported, and then 4'325'376. In the last row the full size is reported
    // only because it lies more than 2 MiB past the start.
    const Case cases[] = {
        {"Whisper file of 1,000,000 bytes: first boundary at or beyond 512 KiB, then the end",
         k_model_file_thinning,
         1'000'000,
         65'536,
         true,
         {524'288, 1'000'000}},
        {"Whisper file in uneven chunks", k_model_file_thinning, 1'000'000, 100'000, true, {600'000, 1'000'000}},
        {"Whisper file without a length: every 512 KiB, no end report",
         k_model_file_thinning,
         2'000'000,
         65'536,
         false,
         {524'288, 1'048'576, 1'572'864}},
        {"archive model: every 1 MiB and the end",
         k_archive_model_thinning,
         3'000'000,
         65'536,
         true,
         {1'048'576, 2'097'152, 3'000'000}},
        {"archive model without a length", k_archive_model_thinning, 2'500'000, 65'536, false, {1'048'576, 2'097'152}},
        {"generic: when more than 2 MiB passed, never at 100 %",
         k_generic_thinning,
         5'000'000,
         65'536,
         true,
         {2'162'688, 4'325'376}},
        {"generic without a length: nothing", k_generic_thinning, 5'000'000, 65'536, false, {}},
        {"generic, exactly 2 MiB steps are not beyond", k_generic_thinning, 4'194'304, 2'097'152, true, {4'194'304}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reports(c.rule, c.size, c.chunk, c.announced), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace orlavinth::downloads
