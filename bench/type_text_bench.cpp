// Time from a `type_text` call to the last character appearing in a focused GTK text field, against typing one
// character (the fixed cost: the command's 100 ms pause) in the same run, the two taking turns to go first. Run
// inside the test desktop:
//   tests/harness/desktop-session BUILD/bench/type_text_bench [RUNS]
#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_timing.hpp"
#include "desktop_support.hpp"

namespace {

using orlavinth::test::FieldApp;
using orlavinth::test::MainThreadCommands;

// 200 characters of dictation-like text: capitals, digits, punctuation, a few accented letters.
const std::string k_sentence =
    "Dictation test, run 4: The Quick Brown Fox met Zoe at the Caf\u00e9 on Rue Lepic; she ordered "
    "two cr\u00eapes and a tea (no sugar!) before they walked along the quiet river towards the old stone bridge at "
    "dusk.";

long count_chars(const std::string& text) {
    return g_utf8_strlen(text.c_str(), -1);
}

// Microseconds from the call to the field holding all of `text`.
double time_to_last_char(MainThreadCommands& harness, FieldApp& field, const std::string& text) {
    field.set_text("");
    field.send("watch " + std::to_string(count_chars(text)));
    const gint64 start = g_get_monotonic_time();
    const auto answer = harness.call("type_text", {{"text", text}});
    if (!answer.ok) {
        std::fprintf(stderr, "type_text failed: %s\n", answer.value.dump().c_str());
        std::exit(1);
    }
    const std::string reached = field.next_line();
    if (reached.rfind("REACHED ", 0) != 0) {
        std::fprintf(stderr, "the field never held the text: %s\n", reached.c_str());
        std::exit(1);
    }
    if (field.text() != text) {
        std::fprintf(stderr, "the field holds other text than was typed\n");
        std::exit(1);
    }
    return static_cast<double>(std::stoll(reached.substr(8)) - start);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "no display: run inside tests/harness/desktop-session\n");
        return 1;
    }
    if (count_chars(k_sentence) != 200) {
        std::fprintf(stderr, "the sentence has %ld characters, not 200\n", count_chars(k_sentence));
        return 1;
    }
    MainThreadCommands harness;
    FieldApp field;
    std::vector<double> one;
    std::vector<double> full;
    for (int i = 0; i < runs; ++i) {
        orlavinth::bench::take_turns(i, {[&] { one.push_back(time_to_last_char(harness, field, "x")); },
                                         [&] { full.push_back(time_to_last_char(harness, field, k_sentence)); }});
    }
    const double base_ms = orlavinth::bench::median(one) / 1000.0;
    const double full_ms = orlavinth::bench::median(full) / 1000.0;
    std::printf("type_text, median of %d runs, until the last character is in the field\n", runs);
    std::printf("  baseline, 1 character:     %8.1f ms\n", base_ms);
    std::printf("  200 characters:            %8.1f ms  (%.2fx the baseline)\n", full_ms, full_ms / base_ms);
    std::printf("  per character beyond the fixed 100 ms pause: %.3f ms (target < 2 ms)\n", (full_ms - 100.0) / 200.0);
    std::printf("  per character beyond the 1-character baseline: %.3f ms\n", (full_ms - base_ms) / 199.0);
    // The target is per character (< 2 ms beyond the fixed pause): as a ratio about (100 + 200 * 2) / 100.
    std::vector<double> one_ms;
    std::vector<double> full_ms_each;
    for (double us : one) one_ms.push_back(us / 1000.0);
    for (double us : full) full_ms_each.push_back(us / 1000.0);
    orlavinth::bench::print_paired("type_text, 200 chars vs 1 char", full_ms_each, one_ms, "ms",
                                   orlavinth::bench::Baseline::other_work, "5.00 (2 ms a char)");
    return 0;
}
