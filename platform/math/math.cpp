/*
 * Does the heavier math behind the vector, quaternion, colour and matrix types, leaving the small
 * inline operations to their headers. Vector stepping and angles share private helpers that work
 * on squared lengths. Quaternions do their degree conversions in double and narrow to float at the
 * end, and they are normalized before any formula that assumes unit length. A TRS matrix is built
 * from such a quaternion, and both the determinant and the inverse come from one adjugate routine.
 * The functions keep no state between calls, and degenerate inputs such as zero axes or singular
 * matrices yield fixed fallback values.
 */
#include "platform/math/math.h"

#include <cmath>

namespace platform {
namespace {

// Kept in double so that the trigonometry for quaternions rounds to float once, in the result.
// EulerAngles divides by it to get back to degrees.
constexpr double kDegToRadD = 3.14159265358979323846 / 180.0;

// Folds any angle into [0, 360); values that round up to 360 read 0.
float Wrap360(double degrees) {
    // fmod keeps the sign of its first argument: 725 gives 5, while -90 stays -90 and needs the
    // extra turn below to read 270.
    double r = std::fmod(degrees, 360.0);
    if (r < 0) r += 360.0;
    // The upper bound is tested after narrowing because a tiny negative angle such as -1e-9
    // becomes 359.999999999 in double, which rounds to 360 as a float.
    const float f = float(r);
    return f >= 360.0f ? 0.0f : f;
}

// Takes squared lengths so that one square root covers both vectors. For (1, 0) and (1, 1) the dot
// is 1 and the denominator 1.414, giving a cosine of 0.7071 and 45 degrees. The clamp is needed
// because rounding can push the ratio just past 1, where acos returns NaN.
float AngleBetween(float dot, float sqrA, float sqrB) {
    const float denominator = std::sqrt(sqrA * sqrB);
    if (denominator < 1e-15f) return 0.0f;
    return std::acos(std::clamp(dot / denominator, -1.0f, 1.0f)) * kRad2Deg;
}

template <class V>
V MoveTowardsImpl(V current, V target, float maxDistance) {
    // From (0, 0) to (3, 4) with a distance of 2, sqr is 25, so the unit step (0.6, 0.8) is scaled
    // to (1.2, 1.6).
    const V delta = target - current;
    const float sqr = delta.SqrMagnitude();
    // The zero test prevents a division by zero below. The sign test matters because squaring
    // would hide a negative maxDistance, which moves the point away from the target instead.
    if (sqr == 0 || (maxDistance >= 0 && sqr <= maxDistance * maxDistance)) return target;
    return current + delta / std::sqrt(sqr) * maxDistance;
}

}  // namespace

Vector2 Vector2::MoveTowards(Vector2 c, Vector2 t, float d) {
    return MoveTowardsImpl(c, t, d);
}
Vector3 Vector3::MoveTowards(Vector3 c, Vector3 t, float d) {
    return MoveTowardsImpl(c, t, d);
}
Vector4 Vector4::MoveTowards(Vector4 c, Vector4 t, float d) {
    return MoveTowardsImpl(c, t, d);
}

float Vector2::Angle(Vector2 a, Vector2 b) {
    return AngleBetween(Dot(a, b), a.SqrMagnitude(), b.SqrMagnitude());
}
float Vector3::Angle(Vector3 a, Vector3 b) {
    return AngleBetween(Dot(a, b), a.SqrMagnitude(), b.SqrMagnitude());
}

// ---------------------------------------------------------------- Quaternion

Quaternion Quaternion::Euler(float xDegrees, float yDegrees, float zDegrees) {
    // A unit quaternion stores the sine and cosine of half the rotation angle. Euler(0, 90, 0)
    // uses 45 degrees here and gives (0, 0.7071, 0, 0.7071).
    const double hx = xDegrees * kDegToRadD / 2, hy = yDegrees * kDegToRadD / 2,
                 hz = zDegrees * kDegToRadD / 2;
    const double sx = std::sin(hx), cx = std::cos(hx), sy = std::sin(hy), cy = std::cos(hy);
    const double sz = std::sin(hz), cz = std::cos(hz);
    // qy * qx * qz, expanded.
    return {float(cy * sx * cz + sy * cx * sz), float(sy * cx * cz - cy * sx * sz),
            float(cy * cx * sz - sy * sx * cz), float(cy * cx * cz + sy * sx * sz)};
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    const Vector3 n = axis.Normalized();
    // Normalized returns an exact zero for an axis too short to have a direction, so comparing
    // with 0 is enough.
    if (n.SqrMagnitude() == 0) return Identity();
    const double half = degrees * kDegToRadD / 2;
    const float s = float(std::sin(half));
    return {n.x * s, n.y * s, n.z * s, float(std::cos(half))};
}

Vector3 Quaternion::EulerAngles() const {
    // The matrix entries below are correct only for a unit quaternion.
    const Quaternion q = Normalized();
    const double x_ = q.x, y_ = q.y, z_ = q.z, w_ = q.w;
    // Entries of the rotation matrix R = Ry * Rx * Rz that determine the angles.
    const double m00 = 1 - 2 * (y_ * y_ + z_ * z_), m01 = 2 * (x_ * y_ - w_ * z_),
                 m02 = 2 * (x_ * z_ + w_ * y_);
    const double m10 = 2 * (x_ * y_ + w_ * z_), m11 = 1 - 2 * (x_ * x_ + z_ * z_),
                 m12 = 2 * (y_ * z_ - w_ * x_);
    const double m22 = 1 - 2 * (x_ * x_ + y_ * y_);
    // In this rotation order m12 is minus the sine of x, and rounding may carry it slightly
    // outside [-1, 1].
    const double sinX = std::clamp(-m12, -1.0, 1.0);
    // m10 and m11 are cos x times the sine and cosine of z, so their length is the absolute value
    // of cos x. That confines x to [-90, 90] before wrapping: Euler(100, 0, 0) reads back as (80,
    // 180, 180), the same rotation.
    const double cosX = std::hypot(m10, m11);
    const double ax = std::atan2(sinX, cosX);
    double ay, az;
    // Near the poles the entries used for y and z both shrink towards 0 with cos x, and atan2
    // would return mostly rounding noise.
    if (cosX > 1e-4) {
        ay = std::atan2(m02, m22);
        az = std::atan2(m10, m11);
    } else {
        // At the poles only y - z (or y + z) is defined; put it all in y.
        ay = std::atan2(sinX > 0 ? m01 : -m01, m00);
        az = 0;
    }
    return {Wrap360(ax / kDegToRadD), Wrap360(ay / kDegToRadD), Wrap360(az / kDegToRadD)};
}

Quaternion Quaternion::Normalized() const {
    const float n = std::sqrt(Dot(*this, *this));
    if (n < 1e-15f) return Identity();
    return {x / n, y / n, z / n, w / n};
}

Quaternion Quaternion::Inverse(Quaternion q) {
    // This is the squared norm, which makes the result a true inverse even for a non-unit q: (0,
    // 0, 0, 2) gives w = 2 / 4 = 0.5, and the product is the identity.
    const float n = Dot(q, q);
    if (n == 0) return Identity();
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    // The absolute value treats q and -q as the same rotation, and the minimum keeps acos in its
    // domain. The inputs are not normalized here, so they must already be unit quaternions.
    const float d = std::min(std::fabs(Dot(a, b)), 1.0f);
    // acos is very steep near 1 and would turn rounding errors into visible angles, so rotations
    // less than about 0.16 degrees apart read 0.
    return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    // With unit inputs the dot product below is the cosine of the angle that the weights are
    // computed from.
    a = a.Normalized();
    b = b.Normalized();
    float d = Dot(a, b);
    if (d < 0) {  // the shorter arc
        // Negating all four components keeps the rotation but makes the dot product positive.
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    float wa, wb;
    if (d > 0.9995f) {  // nearly parallel: a normalized lerp is exact enough and avoids dividing by ~0
        wa = 1 - t;
        wb = t;
    } else {
        // For rotations 90 degrees apart theta is 45 degrees, and t = 0.5 weights both ends by sin
        // 22.5 / sin 45, about 0.541.
        const float theta = std::acos(d);
        const float s = std::sin(theta);
        wa = std::sin((1 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    // The linear weights give a result slightly shorter than 1, so it is brought back to unit
    // length.
    return Quaternion(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb)
        .Normalized();
}

// Meant for unit quaternions, as the dot product is not divided by the norms.
bool operator==(Quaternion a, Quaternion b) {
    return Quaternion::Dot(a, b) > 1.0f - 1e-6f;
}

// ---------------------------------------------------------------- Color

Vector3 Color::ToHsv() const {
    const float maxC = std::max({r, g, b}), minC = std::min({r, g, b});
    const float delta = maxC - minC;
    float h = 0;
    if (delta > 0) {
        // Hue is counted in sixths of the circle from the strongest channel. For (1, 0.5, 0) delta
        // is 1, so h is 0.5 and becomes 0.083. Exact comparison works because maxC is a copy of
        // one of the channels.
        if (maxC == r)
            h = (g - b) / delta;
        else if (maxC == g)
            h = 2 + (b - r) / delta;
        else
            h = 4 + (r - g) / delta;
        h /= 6;
        // Only the red case can go negative, when blue exceeds green: magenta gives -1/6, which
        // wraps to 5/6.
        if (h < 0) h += 1;
    }
    // Black skips the division and gets saturation 0; greys keep hue 0.
    return {h, maxC > 0 ? delta / maxC : 0.0f, maxC};
}

Color Color::FromHsv(float h, float s, float v) {
    // Subtracting the floor wraps negative hues too: -0.25 becomes 0.75, then 4.5, which is sector
    // 4 with f = 0.5.
    h = (h - std::floor(h)) * 6;
    // The remainder is needed because a tiny negative hue can round up to exactly 1 after
    // wrapping, giving 6, which must read as sector 0.
    const int sector = int(h) % 6;
    const float f = h - std::floor(h);
    // p is the weakest channel, q falls across a sector and t rises. Hue 1/12 with full saturation
    // and value has f = 0.5 and t = 0.5, giving (1, 0.5, 0).
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
        case 0:
            return {v, t, p};
        case 1:
            return {q, v, p};
        case 2:
            return {p, v, t};
        case 3:
            return {p, q, v};
        case 4:
            return {t, p, v};
        default:
            return {v, p, q};
    }
}

// ---------------------------------------------------------------- Matrix4x4

Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion q, Vector3 s) {
    // A non-unit quaternion would otherwise distort the scale of the result.
    q = q.Normalized();
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z, wx = q.w * q.x, wy = q.w * q.y,
                wz = q.w * q.z;
    Matrix4x4 r;
    // Each rotation column is multiplied by one scale factor, which is what makes the scale apply
    // before the rotation.
    r(0, 0) = (1 - 2 * (yy + zz)) * s.x;
    r(1, 0) = 2 * (xy + wz) * s.x;
    r(2, 0) = 2 * (xz - wy) * s.x;
    r(0, 1) = 2 * (xy - wz) * s.y;
    r(1, 1) = (1 - 2 * (xx + zz)) * s.y;
    r(2, 1) = 2 * (yz + wx) * s.y;
    r(0, 2) = 2 * (xz + wy) * s.z;
    r(1, 2) = 2 * (yz - wx) * s.z;
    r(2, 2) = (1 - 2 * (xx + yy)) * s.z;
    r(0, 3) = t.x;
    r(1, 3) = t.y;
    r(2, 3) = t.z;
    // The rest of the bottom row stays 0 from the default initializer, so the matrix is affine.
    r(3, 3) = 1;
    return r;
}

Matrix4x4 Matrix4x4::Transposed() const {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r(row, col) = (*this)(col, row);
    return r;
}

namespace {
// The adjugate (transposed cofactors) of a column-major 4x4 matrix, and its determinant.
float Adjugate(const std::array<float, 16>& a, std::array<float, 16>& inv) {
    // The entries are not yet divided by the determinant. The two arrays must be distinct, since
    // later lines still read a after inv has been partly written.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along the first column of a, reusing the cofactors already in the first row of inv.
    return a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
}
}  // namespace

float Matrix4x4::Determinant() const {
    // Can start uninitialized because Adjugate writes all 16 entries before reading back the four
    // it needs.
    std::array<float, 16> adj;
    return Adjugate(m, adj);
}

Matrix4x4 Matrix4x4::Inverse() const {
    Matrix4x4 r;
    const float det = Adjugate(m, r.m);
    // An overflowed or NaN determinant is treated like a singular matrix. The zero test is exact,
    // so a nearly singular matrix is still inverted, with large entries.
    if (det == 0 || !std::isfinite(det)) return Zero();
    for (float& v : r.m) v /= det;
    return r;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    const Vector4 v = *this * Vector4(p.x, p.y, p.z, 1);
    // An affine matrix gives w = 1, so the division changes nothing there.
    return v.w != 0 ? Vector3(v.x / v.w, v.y / v.w, v.z / v.w) : Vector3(v.x, v.y, v.z);
}

Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
            a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
            a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    const Matrix4x4& a = *this;
    // Leaving out the last column equals multiplying with w = 0. The result is not renormalized,
    // so scale changes its length.
    return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z, a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
            a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    // Each entry is a row of a times a column of b, so the product applied to a vector applies b
    // first.
    Matrix4x4 r;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a(row, k) * b(k, col);
            r(row, col) = sum;
        }
    return r;
}

// w scales the translation column: 1 moves a point, 0 leaves a direction unmoved.
Vector4 operator*(const Matrix4x4& a, Vector4 v) {
    return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z + a(0, 3) * v.w,
            a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z + a(1, 3) * v.w,
            a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z + a(2, 3) * v.w,
            a(3, 0) * v.x + a(3, 1) * v.y + a(3, 2) * v.z + a(3, 3) * v.w};
}

}  // namespace platform
