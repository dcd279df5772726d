#include "audio/resampler.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace nolt {
namespace {

constexpr double zero_crossings = 12.0;     // per side: sets the filter's length and steepness
constexpr double passband = 0.94;           // of the lower Nyquist frequency
constexpr double kaiser_beta = 8.6;         // about 90 dB stop-band attenuation
constexpr std::uint64_t max_phases = 4096;  // finer phases than this change nothing audible

double bessel_i0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-12) break;
    }
    return sum;
}

}  // namespace

Resampler::Resampler(std::uint32_t in_rate, std::uint32_t out_rate) {
    if (in_rate == out_rate || in_rate == 0 || out_rate == 0) {
        m_passthrough = true;
        return;
    }
    const std::uint64_t g = std::gcd(in_rate, out_rate);
    m_up = out_rate / g;
    m_down = in_rate / g;
    m_phases = std::min(m_up, max_phases);

    // Cut-off in cycles per input sample, doubled: 1.0 is the input's Nyquist frequency.
    const double cutoff = passband * std::min(1.0, static_cast<double>(out_rate) / static_cast<double>(in_rate));
    m_half = static_cast<std::int64_t>(std::ceil(zero_crossings / cutoff));
    const auto width = static_cast<std::size_t>(2 * m_half);
    const double i0_beta = bessel_i0(kaiser_beta);

    m_table.resize(m_phases * width);
    for (std::uint64_t p = 0; p < m_phases; ++p) {
        const double frac = static_cast<double>(p) / static_cast<double>(m_phases);
        float* row = &m_table[p * width];
        std::vector<double> taps(width);
        double sum = 0.0;
        for (std::size_t t = 0; t < width; ++t) {
            // Tap t weighs input (centre - m_half + 1 + t); its distance from the output's position:
            const double d = static_cast<double>(static_cast<std::int64_t>(t) - m_half + 1) - frac;
            const double x = cutoff * d;
            const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            const double r = d / static_cast<double>(m_half);
            const double window = r * r >= 1.0 ? 0.0 : bessel_i0(kaiser_beta * std::sqrt(1.0 - r * r)) / i0_beta;
            taps[t] = sinc * window;
            sum += taps[t];
        }
        // Unity gain at DC for every phase.
        for (std::size_t t = 0; t < width; ++t) row[t] = static_cast<float>(taps[t] / sum);
    }
    // Zeros before the first input, so that the first outputs have a full window.
    m_buffer.assign(static_cast<std::size_t>(m_half), 0.0f);
    m_buffer_start = -m_half;
}

const float* Resampler::taps_for(std::uint64_t n, std::int64_t& first_input) const {
    const std::uint64_t position = n * m_down;  // in units of 1/L input samples
    std::uint64_t centre = position / m_up;
    std::uint64_t phase = ((position % m_up) * m_phases + m_up / 2) / m_up;
    if (phase == m_phases) {
        phase = 0;
        ++centre;
    }
    first_input = static_cast<std::int64_t>(centre) - m_half + 1;
    return &m_table[phase * static_cast<std::uint64_t>(2 * m_half)];
}

void Resampler::emit_ready(std::vector<float>& out, std::uint64_t limit) {
    const auto width = static_cast<std::size_t>(2 * m_half);
    const std::int64_t buffered_end = m_buffer_start + static_cast<std::int64_t>(m_buffer.size());
    for (; m_next_out < limit; ++m_next_out) {
        std::int64_t first = 0;
        const float* taps = taps_for(m_next_out, first);
        if (first + static_cast<std::int64_t>(width) > buffered_end) break;
        const float* in = &m_buffer[static_cast<std::size_t>(first - m_buffer_start)];
        float acc = 0.0f;
        for (std::size_t t = 0; t < width; ++t) acc += taps[t] * in[t];
        out.push_back(acc);
    }
    // Drop the inputs no later output needs.
    std::int64_t first_needed = 0;
    taps_for(m_next_out, first_needed);
    const std::int64_t drop =
        std::clamp<std::int64_t>(first_needed - m_buffer_start, 0, static_cast<std::int64_t>(m_buffer.size()));
    if (drop > 4096) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + drop);
        m_buffer_start += drop;
    }
}

void Resampler::process(std::span<const float> in, std::vector<float>& out) {
    if (m_passthrough) {
        out.insert(out.end(), in.begin(), in.end());
        return;
    }
    m_buffer.insert(m_buffer.end(), in.begin(), in.end());
    m_inputs += in.size();
    emit_ready(out, UINT64_MAX);
}

void Resampler::finish(std::vector<float>& out) {
    if (m_passthrough) return;
    m_buffer.insert(m_buffer.end(), static_cast<std::size_t>(2 * m_half), 0.0f);
    const std::uint64_t total = (m_inputs * m_up + m_down - 1) / m_down;
    emit_ready(out, total);
}

}  // namespace nolt
