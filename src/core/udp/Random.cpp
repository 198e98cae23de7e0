#include "udp/Random.h"

#include <chrono>

namespace {

// A linear congruential generator with the classic 15-bit output, so every drawn range behaves
// as it does with a 0..32767 rand(). Used on the GUI thread only.
std::uint32_t state = 1;

} // namespace

void SeedRandom(unsigned seed) {
    state = seed;
}

std::uint32_t SeedRandomWith(std::int32_t seed) {
    std::uint32_t used = 0;
    if (seed >= 0) {
        used = static_cast<std::uint32_t>(seed);
    } else {
        // Nanoseconds folded into 31 bits: two runs started in the same second differ.
        const auto ns =
            static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
        used = static_cast<std::uint32_t>((ns ^ (ns >> 31)) &
                                          static_cast<std::uint32_t>(kLargestSeed));
    }
    SeedRandom(used);
    return used;
}

unsigned NextRandom() {
    state = state * 214013u + 2531011u;
    return (state >> 16) & RandomMax;
}

std::uint32_t RandomInRange(std::uint32_t min, std::uint32_t max) {
    if (max <= min) {
        return min;
    }
    const std::uint32_t count = max - min + 1;
    if (count == 0) {
        // All 2^32 values: one 15-bit draw would reach only the lowest 32768 of them.
        const std::uint32_t high = NextRandom();
        const std::uint32_t middle = NextRandom();
        const std::uint32_t low = NextRandom();
        return (high << 17) | (middle << 2) | (low & 3u);
    }
    return min + NextRandom() % count;
}
