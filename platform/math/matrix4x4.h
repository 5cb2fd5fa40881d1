#pragma once
// 4x4 float matrices acting on column vectors (points are transformed as M * (x, y, z, 1)).

#include <array>

#include "platform/math/quaternion.h"
#include "platform/math/vector.h"

namespace platform {

struct Matrix4x4 {
    std::array<float, 16> m{};  // column-major: element (row, col) is m[col * 4 + row]

    float& operator()(int row, int col) { return m[col * 4 + row]; }
    float operator()(int row, int col) const { return m[col * 4 + row]; }

    static constexpr Matrix4x4 Zero() { return {}; }
    static constexpr Matrix4x4 Identity() {
        Matrix4x4 r;
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
        return r;
    }
    // Scales, then rotates, then translates.
    static Matrix4x4 TRS(Vector3 translation, Quaternion rotation, Vector3 scale);
    static Matrix4x4 Translate(Vector3 t) { return TRS(t, Quaternion::Identity(), Vector3::One()); }
    static Matrix4x4 Rotate(Quaternion q) { return TRS(Vector3::Zero(), q, Vector3::One()); }
    static Matrix4x4 Scale(Vector3 s) { return TRS(Vector3::Zero(), Quaternion::Identity(), s); }

    Vector4 Column(int col) const { return {m[col * 4], m[col * 4 + 1], m[col * 4 + 2], m[col * 4 + 3]}; }
    Vector4 Row(int row) const { return {m[row], m[4 + row], m[8 + row], m[12 + row]}; }
    Matrix4x4 Transposed() const;
    float Determinant() const;
    // The inverse; the zero matrix when this matrix is singular (determinant 0).
    Matrix4x4 Inverse() const;

    // Full projective transform: divides by the resulting w (unless w is 0).
    Vector3 MultiplyPoint(Vector3 p) const;
    // Affine transform of a point: ignores the bottom row (faster, exact for TRS matrices).
    Vector3 MultiplyPoint3x4(Vector3 p) const;
    // Transforms a direction: rotation and scale only, no translation.
    Vector3 MultiplyVector(Vector3 v) const;

    friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
    friend Vector4 operator*(const Matrix4x4& a, Vector4 v);
    // Element-wise, exact.
    friend bool operator==(const Matrix4x4&, const Matrix4x4&) = default;
};

}  // namespace platform
