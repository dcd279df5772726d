/*
 * Chooses where to cut a window of audio and joins the texts of neighbouring windows. The cut is
 * found by summing energy in 10 ms hops and sliding a 200 ms span over them. The join looks at the
 * two characters that meet and decides from their scripts whether a space belongs there.
 */
#include "engines/file_windows.hpp"

#include <glib.h>

#include <vector>

namespace orlavinth::engines {
namespace {

constexpr std::size_t k_energy_hop = k_window_rate / 100;  // 10 ms
constexpr std::size_t k_energy_hops_per_span = 20;         // 200 ms
// Half a span: 160 * 20 / 2 = 1600 samples, or 100 ms.
constexpr std::size_t k_energy_half_span = k_energy_hop * k_energy_hops_per_span / 2;

// Scripts whose words follow each other without a space.
bool written_without_spaces(gunichar c) {
    switch (g_unichar_get_script(c)) {
        case G_UNICODE_SCRIPT_HAN:
        case G_UNICODE_SCRIPT_HIRAGANA:
        case G_UNICODE_SCRIPT_KATAKANA:
        case G_UNICODE_SCRIPT_THAI:
        case G_UNICODE_SCRIPT_LAO:
        case G_UNICODE_SCRIPT_KHMER:
        case G_UNICODE_SCRIPT_MYANMAR:
            return true;
        case G_UNICODE_SCRIPT_COMMON:
            return g_unichar_iswide(c) != 0;  // the full-width stops and commas of those texts
        default:
            return false;
    }
}

gunichar last_char_of(std::string_view text) {
    const char* end = text.data() + text.size();
    // GLib returns null when no character precedes the end, as in an empty text, which then yields
    // 0.
    const char* start = g_utf8_find_prev_char(text.data(), end);
    return start == nullptr ? 0 : g_utf8_get_char_validated(start, end - start);
}

gunichar first_char_of(std::string_view text) {
    return g_utf8_get_char_validated(text.data(), static_cast<gssize>(text.size()));
}

}  // namespace

std::size_t window_end(std::span<const float> samples) {
    if (samples.size() <= k_shortest_window + k_energy_half_span) return samples.size();
    // Energy per 10 ms from where the first candidate span starts.
    const std::size_t from = k_shortest_window - k_energy_half_span;
    // A full window of 480000 samples starts at 318400 and gives 1010 hops, so 991 spans. The
    // first puts the cut at 320000, the last at 478400. A remainder shorter than a hop is left
    // out.
    const std::size_t hops = (samples.size() - from) / k_energy_hop;
    if (hops < k_energy_hops_per_span) return samples.size();
    std::vector<double> energy(hops);
    for (std::size_t h = 0; h < hops; ++h) {
        double sum = 0.0;
        for (const float s : samples.subspan(from + h * k_energy_hop, k_energy_hop))
            sum += static_cast<double>(s) * static_cast<double>(s);
        energy[h] = sum;
    }
    // Each span summed afresh: a running sum would drift, and digital silence must compare as exactly zero.
    const auto span_energy = [&energy](std::size_t first) {
        double sum = 0.0;
        for (std::size_t h = first; h < first + k_energy_hops_per_span; ++h) sum += energy[h];
        return sum;
    };
    double quietest = span_energy(0);
    std::size_t best = 0;
    for (std::size_t first = 1; first + k_energy_hops_per_span <= hops; ++first) {
        const double e = span_energy(first);
        // "<=" lets a later equal span win; in a silent tail every sum is 0 and the last span is
        // taken.
        if (e <= quietest) {
            quietest = e;
            best = first;
        }
    }
    return from + best * k_energy_hop + k_energy_half_span;
}

std::string join_window_texts(std::string text, std::string_view next) {
    if (next.empty()) return text;
    if (!text.empty()) {
        const gunichar before = last_char_of(text);
        const gunichar after = first_char_of(next);
        // Both sides must be such scripts: Chinese followed by an English word still gets a space.
        if (!(written_without_spaces(before) && written_without_spaces(after))) text += ' ';
    }
    text += next;
    return text;
}

}  // namespace orlavinth::engines
