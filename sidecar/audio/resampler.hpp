// Band-limited sample-rate conversion of a mono stream (windowed-sinc, polyphase): whisper needs 16 kHz, and
// dropping samples would fold everything above 8 kHz back into the speech band. One thread at a time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace nolt {

class Resampler {
public:
    Resampler(std::uint32_t in_rate, std::uint32_t out_rate);

    // Appends to `out` every output sample that `in` (and what came before) determines.
    void process(std::span<const float> in, std::vector<float>& out);
    // Ends the stream: appends the remaining samples, for ceil(inputs * out_rate / in_rate) in all.
    void finish(std::vector<float>& out);

private:
    void emit_ready(std::vector<float>& out, std::uint64_t limit);
    const float* taps_for(std::uint64_t n, std::int64_t& first_input) const;

    bool m_passthrough = false;
    std::uint64_t m_up = 1;    // L: output samples per cycle
    std::uint64_t m_down = 1;  // M: input samples per cycle
    std::uint64_t m_phases = 1;
    std::int64_t m_half = 0;     // taps on each side of the centre
    std::vector<float> m_table;  // m_phases rows of 2 * m_half taps

    std::vector<float> m_buffer;      // inputs from m_buffer_start on
    std::int64_t m_buffer_start = 0;  // absolute input index of m_buffer[0]; negative: leading zeros
    std::uint64_t m_inputs = 0;
    std::uint64_t m_next_out = 0;
};

}  // namespace nolt
