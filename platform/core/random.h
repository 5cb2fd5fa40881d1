#pragma once
// The engine's random source: one process-wide generator, seeded from the system at start-up, reseedable
// for reproducible runs. Main thread only.

#include <cstdint>

namespace platform {

class Random {
public:
    // Restarts the sequence: the same seed gives the same values.
    static void Seed(std::uint64_t seed);
    // An integer in [min, maxExclusive); min when the range is empty.
    static int Range(int min, int maxExclusive);
    // A float in [min, max], both ends included; min when max < min.
    static float Range(float min, float max);
    // A float in [0, 1], both ends included.
    static float Value();
};

}  // namespace platform
