#include "platform/core/random.h"

#include <algorithm>
#include <random>

namespace platform {
namespace {
std::mt19937& Generator() {
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}
}  // namespace

void Random::Seed(std::uint64_t seed) {
    Generator().seed(std::mt19937::result_type(seed ^ (seed >> 32)));
}

int Random::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    return std::uniform_int_distribution<int>(min, maxExclusive - 1)(Generator());
}

float Random::Range(float min, float max) {
    if (!(max > min)) return min;
    return std::min(max, min + (max - min) * Value());  // rounding must not step past max
}

float Random::Value() {
    // Dividing by the largest draw makes both 0 and 1 reachable.
    const auto draw = Generator()();
    return float(double(draw) / double(std::mt19937::max()));
}

}  // namespace platform
