#pragma once

#include <cstdint>

// The process-wide pseudo-random source: values 0 to 32767, like the classic C rand().
constexpr unsigned RandomMax = 32767;

// Seeds the source; start-up calls it once with the time in seconds.
void SeedRandom(unsigned seed);

// The largest seed a user can give; seeds drawn from the time stay within it too, so any run can
// be repeated by giving its seed.
constexpr std::int32_t kLargestSeed = 2147483647;

// Seeds the source with `seed` when it is 0 to kLargestSeed, otherwise (-1: none given) with one
// drawn from the time, finer than a second. Returns the seed used.
std::uint32_t SeedRandomWith(std::int32_t seed);

// The next value, 0 to 32767.
unsigned NextRandom();

// A value from `min` to `max` inclusive, or `min` (without drawing) when max <= min. One draw
// for ranges up to 2^32 - 1 values (so a range wider than 32768 yields its lowest 32768 values);
// the full 32-bit range draws enough bits to cover all of it.
std::uint32_t RandomInRange(std::uint32_t min, std::uint32_t max);
