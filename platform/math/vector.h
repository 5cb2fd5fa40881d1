/*
 * Provides the component-wise arithmetic that the quaternion, colour, rectangle and matrix types
 * build on. The three structs follow one pattern: lengths, distances and equality all go through
 * SqrMagnitude, and normalizing goes through Magnitude. Going to more components is implicit and
 * fills with zeros, while going to fewer must be written out because it loses data. Operations
 * that need a square root are not constexpr; the plain arithmetic is. MoveTowards and Angle are
 * only declared here and are defined in math.cpp.
 */
#pragma once
// 2-, 3- and 4-component float vectors.
//
// Equality (==) is approximate: two vectors are equal when the squared length of their difference is
// below 1e-10 (a distance under 1e-5). Lerp clamps its parameter to [0, 1]; LerpUnclamped does not.

#include <algorithm>
#include <cmath>

#include "platform/math/scalar.h"

namespace platform {

// The friend operators are found through their arguments, and a default-constructed value is the
// zero vector.
struct Vector2 {
    float x = 0, y = 0;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    static constexpr Vector2 Zero() { return {0, 0}; }
    static constexpr Vector2 One() { return {1, 1}; }
    static constexpr Vector2 Up() { return {0, 1}; }
    static constexpr Vector2 Right() { return {1, 0}; }

    // Any index other than 0 selects y, so there is no range check and an index of 5 still refers
    // to y. Choosing by comparison avoids pointer arithmetic across separate members.
    float& operator[](int i) { return i == 0 ? x : y; }
    float operator[](int i) const { return i == 0 ? x : y; }

    // Enough for comparing lengths without a square root: (3, 4) gives 25. Components beyond about
    // 1.8e19 overflow to infinity when squared.
    constexpr float SqrMagnitude() const { return x * x + y * y; }
    float Magnitude() const { return std::sqrt(SqrMagnitude()); }
    // The unit vector in the same direction; zero when the length is below 1e-5.
    Vector2 Normalized() const {
        const float m = Magnitude();
        // Testing the length first keeps a near-zero vector from being divided by almost nothing.
        // A NaN length fails the comparison as well and gives zero.
        return m > 1e-5f ? Vector2(x / m, y / m) : Zero();
    }
    // A vector too short to normalize is overwritten with zero, so its original value is lost.
    void Normalize() { *this = Normalized(); }

    static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float Distance(Vector2 a, Vector2 b) { return (a - b).Magnitude(); }
    // Multiplies component by component: (2, 3) and (4, 5) give (8, 15). It is a named function
    // because the * operator here takes only a scalar.
    static constexpr Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
    // Works on each component separately, so the result may equal neither input: (1, 5) and (3, 2)
    // give (1, 2).
    static constexpr Vector2 Min(Vector2 a, Vector2 b) { return {std::min(a.x, b.x), std::min(a.y, b.y)}; }
    static constexpr Vector2 Max(Vector2 a, Vector2 b) { return {std::max(a.x, b.x), std::max(a.y, b.y)}; }
    // A t outside [0, 1] extrapolates: from (0, 0) to (10, 0) with t = 1.5 the result is (15, 0).
    static constexpr Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t) { return a + (b - a) * t; }
    static constexpr Vector2 Lerp(Vector2 a, Vector2 b, float t) { return LerpUnclamped(a, b, Clamp01(t)); }
    // `current` moved towards `target` by at most `maxDistance`, never past it.
    static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistance);
    // The unsigned angle between a and b in degrees, 0 when either is (near) zero.
    static float Angle(Vector2 from, Vector2 to);

    friend constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
    friend constexpr Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr Vector2 operator*(float s, Vector2 a) { return a * s; }
    // Divides without testing s, so a zero divisor yields infinities or NaN; Normalized checks the
    // length before dividing.
    friend constexpr Vector2 operator/(Vector2 a, float s) { return {a.x / s, a.y / s}; }
    // The compound operators reuse the binary ones and take their argument by value, so v += v
    // reads the old v throughout.
    Vector2& operator+=(Vector2 b) { return *this = *this + b; }
    Vector2& operator-=(Vector2 b) { return *this = *this - b; }
    Vector2& operator*=(float s) { return *this = *this * s; }
    Vector2& operator/=(float s) { return *this = *this / s; }
    // The tolerance makes equality non-transitive: with x at 0, 0.8e-5 and 1.6e-5 each neighbour
    // pair is equal but the two ends are not. A vector holding NaN is unequal even to itself.
    friend constexpr bool operator==(Vector2 a, Vector2 b) { return (a - b).SqrMagnitude() < 1e-10f; }
};

// A Vector2 mixed with a Vector3 in arithmetic widens implicitly, so their sum is a Vector3 whose
// z comes from the Vector3 alone.
struct Vector3 {
    float x = 0, y = 0, z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    // Widening keeps x and y and sets z to 0.
    constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0) {}
    // Narrowing drops z.
    explicit constexpr operator Vector2() const { return {x, y}; }

    static constexpr Vector3 Zero() { return {0, 0, 0}; }
    static constexpr Vector3 One() { return {1, 1, 1}; }
    static constexpr Vector3 Up() { return {0, 1, 0}; }
    static constexpr Vector3 Right() { return {1, 0, 0}; }
    // Forward is +z, which equals Cross(Right(), Up()).
    static constexpr Vector3 Forward() { return {0, 0, 1}; }

    // Index 0 is x, 1 is y, and any other value falls through to z.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr float SqrMagnitude() const { return x * x + y * y + z * z; }
    float Magnitude() const { return std::sqrt(SqrMagnitude()); }
    // The unit vector in the same direction; zero when the length is below 1e-5.
    Vector3 Normalized() const {
        const float m = Magnitude();
        // Each component is divided by the same length, so (0, 3, 4) becomes (0, 0.6, 0.8).
        return m > 1e-5f ? Vector3(x / m, y / m, z / m) : Zero();
    }
    void Normalize() { *this = Normalized(); }

    static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // The result is perpendicular to both inputs, and swapping them flips its sign. Parallel
    // inputs give zero. Quaternion rotation of a vector is built on this function, so its sign
    // convention must not change.
    static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    // Takes a square root; comparing the SqrMagnitude of the difference with a squared limit
    // avoids it.
    static float Distance(Vector3 a, Vector3 b) { return (a - b).Magnitude(); }
    static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    // The result is the lowest corner of the box spanned by a and b, and Max gives the opposite
    // corner.
    static constexpr Vector3 Min(Vector3 a, Vector3 b) {
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    }
    static constexpr Vector3 Max(Vector3 a, Vector3 b) {
        return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    }
    // Written as a plus a fraction of the difference, so t = 1 may miss b by a rounding error when
    // the two differ greatly in size.
    static constexpr Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
    static constexpr Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Clamp01(t)); }
    // `current` moved towards `target` by at most `maxDistance`, never past it.
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistance);
    // The unsigned angle between a and b in degrees, 0 when either is (near) zero.
    static float Angle(Vector3 from, Vector3 to);

    friend constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vector3 operator*(float s, Vector3 a) { return a * s; }
    friend constexpr Vector3 operator/(Vector3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
    Vector3& operator+=(Vector3 b) { return *this = *this + b; }
    Vector3& operator-=(Vector3 b) { return *this = *this - b; }
    Vector3& operator*=(float s) { return *this = *this * s; }
    Vector3& operator/=(float s) { return *this = *this / s; }
    // The tolerance is absolute, not relative. Around 1000 neighbouring floats are already about
    // 6e-5 apart, so there the test amounts to exact equality.
    friend constexpr bool operator==(Vector3 a, Vector3 b) { return (a - b).SqrMagnitude() < 1e-10f; }
};

// Used for homogeneous coordinates by the matrices and as the form in which colours are compared.
struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;

    constexpr Vector4() = default;
    // An omitted w is 0, which matrices treat as a direction; a point needs an explicit w of 1, as
    // MultiplyPoint passes.
    constexpr Vector4(float x_, float y_, float z_ = 0, float w_ = 0) : x(x_), y(y_), z(z_), w(w_) {}
    // Widening keeps the components and sets the missing ones to 0.
    constexpr Vector4(Vector3 v) : x(v.x), y(v.y), z(v.z), w(0) {}
    // Needed alongside the Vector3 constructor because C++ applies at most one user-defined
    // conversion implicitly, so a Vector2 would not reach Vector4 by way of Vector3.
    constexpr Vector4(Vector2 v) : x(v.x), y(v.y), z(0), w(0) {}
    // Drops w without dividing by it, so a projected point must be divided first.
    explicit constexpr operator Vector3() const { return {x, y, z}; }
    explicit constexpr operator Vector2() const { return {x, y}; }

    static constexpr Vector4 Zero() { return {0, 0, 0, 0}; }
    static constexpr Vector4 One() { return {1, 1, 1, 1}; }

    // Indices 0 to 2 select x, y and z; every other index selects w.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    // w counts like the other components, so the homogeneous origin (0, 0, 0, 1) has length 1, not
    // 0.
    constexpr float SqrMagnitude() const { return x * x + y * y + z * z + w * w; }
    float Magnitude() const { return std::sqrt(SqrMagnitude()); }
    // The unit vector in the same direction; zero when the length is below 1e-5.
    Vector4 Normalized() const {
        const float m = Magnitude();
        // Scales w together with x, y and z; this is unit length in four dimensions, not a
        // division by w.
        return m > 1e-5f ? *this / m : Zero();
    }

    static constexpr float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    static float Distance(Vector4 a, Vector4 b) { return (a - b).Magnitude(); }
    static constexpr Vector4 Scale(Vector4 a, Vector4 b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
    }
    static constexpr Vector4 Min(Vector4 a, Vector4 b) {
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z), std::min(a.w, b.w)};
    }
    static constexpr Vector4 Max(Vector4 a, Vector4 b) {
        return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z), std::max(a.w, b.w)};
    }
    // All four components are blended, w included, so blending a point with a direction gives a w
    // between 1 and 0.
    static constexpr Vector4 LerpUnclamped(Vector4 a, Vector4 b, float t) { return a + (b - a) * t; }
    static constexpr Vector4 Lerp(Vector4 a, Vector4 b, float t) { return LerpUnclamped(a, b, Clamp01(t)); }
    // `current` moved towards `target` by at most `maxDistance`, never past it.
    static Vector4 MoveTowards(Vector4 current, Vector4 target, float maxDistance);

    friend constexpr Vector4 operator+(Vector4 a, Vector4 b) {
        return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
    }
    friend constexpr Vector4 operator-(Vector4 a, Vector4 b) {
        return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
    }
    friend constexpr Vector4 operator-(Vector4 a) { return {-a.x, -a.y, -a.z, -a.w}; }
    friend constexpr Vector4 operator*(Vector4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
    friend constexpr Vector4 operator*(float s, Vector4 a) { return a * s; }
    friend constexpr Vector4 operator/(Vector4 a, float s) { return {a.x / s, a.y / s, a.z / s, a.w / s}; }
    Vector4& operator+=(Vector4 b) { return *this = *this + b; }
    Vector4& operator-=(Vector4 b) { return *this = *this - b; }
    Vector4& operator*=(float s) { return *this = *this * s; }
    // Color equality converts to Vector4 and ends here. One byte step is 1/255, about 0.0039, far
    // above the tolerance, so colours made from different Color32 values stay unequal.
    friend constexpr bool operator==(Vector4 a, Vector4 b) { return (a - b).SqrMagnitude() < 1e-10f; }
};

}  // namespace platform
