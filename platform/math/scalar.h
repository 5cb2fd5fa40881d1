#pragma once
// Scalar helpers shared by the value types. Built without fast-math or flush-to-zero, so denormals exist.

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;
// The smallest positive float: the smallest denormal, not the machine epsilon.
inline constexpr float kSmallestPositiveFloat = std::numeric_limits<float>::denorm_min();

// `value` limited to [0, 1].
constexpr float Clamp01(float value) {
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}
// `value` limited to [lo, hi]: below lo it reads lo, else above hi it reads hi. Unlike std::clamp this is
// defined when lo > hi (a value below lo then still reads lo).
constexpr float Clamp(float value, float lo, float hi) {
    return value < lo ? lo : (value > hi ? hi : value);
}
// a + (b - a) * t with t clamped to [0, 1].
constexpr float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}
constexpr float LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}
// Where `value` lies between a and b, clamped to [0, 1]; 0 when a == b.
constexpr float InverseLerp(float a, float b, float value) {
    return a != b ? Clamp01((value - a) / (b - a)) : 0.0f;
}
// `current` moved towards `target` by at most `maxDelta`, never past it.
inline float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + std::copysign(maxDelta, target - current);
}
// True when a and b differ by less than a millionth of the larger magnitude (or a few denormals near 0).
inline bool Approximately(float a, float b) {
    return std::fabs(b - a) <
           std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), kSmallestPositiveFloat * 8.0f);
}
// `value` wrapped into [0, length).
inline float Repeat(float value, float length) {
    return std::clamp(value - std::floor(value / length) * length, 0.0f, length);
}

}  // namespace platform
