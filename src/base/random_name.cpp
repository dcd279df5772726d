/*
 * Turns draws from one lazily seeded 64-bit engine into strings or raw numbers, both advancing the
 * same per-thread sequence.
 */
#include "base/random_name.hpp"

#include <random>
#include <string_view>

namespace orlavinth {
namespace {

std::mt19937_64& generator() {
    thread_local std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    // Returned by reference, since drawing from a copy would leave the engine unadvanced and
    // repeat values.
    return engine;
}

}  // namespace

std::string random_alphanumeric(std::size_t length) {
    static constexpr std::string_view k_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Both bounds are inclusive, so 62 characters give indexes 0 to 61.
    std::uniform_int_distribution<std::size_t> pick(0, k_alphabet.size() - 1);
    std::string out(length, '\0');
    for (char& c : out) c = k_alphabet[pick(generator())];
    return out;
}

std::uint64_t random_u64() {
    return generator()();
}

}  // namespace orlavinth
