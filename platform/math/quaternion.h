#pragma once
// Rotations as unit quaternions.
//
// Euler angles are in degrees and rotate about z, then x, then y (each about the fixed axes). Angles read
// back through EulerAngles() always lie in [0, 360).

#include "platform/math/vector.h"

namespace platform {

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion Identity() { return {0, 0, 0, 1}; }
    // The rotation by z degrees about z, then x about x, then y about y.
    static Quaternion Euler(float xDegrees, float yDegrees, float zDegrees);
    static Quaternion Euler(Vector3 degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
    // The rotation by `degrees` about `axis` (normalized here); identity for a zero axis.
    static Quaternion AngleAxis(float degrees, Vector3 axis);
    // The Euler angles of this rotation, each in [0, 360). At the poles (x = 90 or 270) z reads 0.
    Vector3 EulerAngles() const;

    static constexpr float Dot(Quaternion a, Quaternion b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // The inverse rotation (the conjugate divided by the squared norm); identity for a zero quaternion.
    static Quaternion Inverse(Quaternion q);
    // The same rotation with unit norm; identity when the norm is (near) zero.
    Quaternion Normalized() const;
    // The angle in degrees between two rotations, in [0, 180].
    static float Angle(Quaternion a, Quaternion b);
    // Spherical interpolation along the shorter arc; Slerp clamps t to [0, 1].
    static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
    static Quaternion Slerp(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, Clamp01(t)); }

    // Composition: (a * b) applies b first, then a.
    friend constexpr Quaternion operator*(Quaternion a, Quaternion b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    // `v` rotated by `q`.
    friend constexpr Vector3 operator*(Quaternion q, Vector3 v) {
        const Vector3 u(q.x, q.y, q.z);
        const Vector3 t = Vector3::Cross(u, v) * 2.0f;
        return v + t * q.w + Vector3::Cross(u, t);
    }
    // Equal when Dot(a, b) > 1 - 1e-6 (q and -q, the same rotation with opposite signs, are not equal).
    friend bool operator==(Quaternion a, Quaternion b);
};

}  // namespace platform
