/*
 * Checks the math types against small tables of hand-worked values: rotations, interpolation,
 * vectors, scalars, colours, rectangles and matrices. Most tests walk a table and name the current
 * row with SCOPED_TRACE, so a failure shows its input. Equality of vectors is tolerant, as one of
 * the tests pins down, so comparisons with EXPECT_EQ allow small rounding errors. Angles are in
 * degrees and are compared around the circle where they may wrap.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/math/math.h"

namespace platform {
namespace {

// Distance between two angles on the circle, in degrees.
float CircularDistance(float a, float b) {
    // The shorter way round counts: 359.9 and 0.1 differ by 359.8, which gives 0.2.
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
}

TEST(Quaternion, EulerRoundTripsIntoZeroTo360) {
    // Different angles can describe one rotation, so the expected column holds the form that is
    // read back. At the poles y and z turn about the same axis and only a combination survives:
    // (90, 30, 20) reads y = 30 - 20 = 10, and (-90, 30, 20) reads y = 30 + 20 = 50.
    const struct {
        Vector3 in;
        Vector3 expected;  // the canonical reading
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{30, 45, 60}, {30, 45, 60}},
        {{-30, -45, -60}, {330, 315, 300}},
        {{360, 720, -360}, {0, 0, 0}},
        {{10, 370, 0}, {10, 10, 0}},
        {{0, 0, -0.5f}, {0, 0, 359.5f}},
        {{80, 200, 100}, {80, 200, 100}},
        {{275, 0, 0}, {275, 0, 0}},
        {{90, 30, 0}, {90, 30, 0}},     // pole: z reads 0
        {{90, 30, 20}, {90, 10, 0}},    // y - z survives at x = 90
        {{-90, 30, 20}, {270, 50, 0}},  // y + z survives at x = 270
        {{180, 0, 0}, {0, 180, 180}},   // the same rotation, canonical form
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.in.x) + "," + std::to_string(c.in.y) + "," + std::to_string(c.in.z));
        const Quaternion q = Quaternion::Euler(c.in);
        const Vector3 e = q.EulerAngles();
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f);
            // The range is half open: a full turn must read as 0, not 360.
            EXPECT_LT(e[i], 360.0f);
            // A plain difference would reject 359.999 where 0 is expected, although the two are
            // almost the same angle.
            EXPECT_LT(CircularDistance(e[i], c.expected[i]), 2e-3f) << "component " << i << " read " << e[i];
        }
        // Reading back and rebuilding gives the same rotation.
        const Quaternion back = Quaternion::Euler(e);
        EXPECT_LT(Quaternion::Angle(q, back), 0.05f);
    }
}

TEST(Quaternion, RotatesVectorsAndComposes) {
    // In the row with two turns, z takes x to y and then x takes y to z, so the result is (0, 0,
    // 1). The opposite order would leave (0, 1, 0). A zero axis has no direction to turn about, so
    // the vector stays as it was.
    const struct {
        const char* name;
        Quaternion q;
        Vector3 v;
        Vector3 expected;
    } cases[] = {
        {"90 about y turns x into -z", Quaternion::Euler(0, 90, 0), {1, 0, 0}, {0, 0, -1}},
        {"90 about z turns x into y", Quaternion::AngleAxis(90, {0, 0, 1}), {1, 0, 0}, {0, 1, 0}},
        {"90 about x turns y into z", Quaternion::Euler(90, 0, 0), {0, 1, 0}, {0, 0, 1}},
        {"z applies before x", Quaternion::Euler(90, 0, 90), {1, 0, 0}, {0, 0, 1}},
        {"zero axis is identity", Quaternion::AngleAxis(45, {0, 0, 0}), {1, 2, 3}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.q * c.v, c.expected);
        EXPECT_EQ(Quaternion::Inverse(c.q) * (c.q * c.v), c.v);
    }
    const Quaternion a = Quaternion::Euler(10, 20, 30), b = Quaternion::Euler(-40, 5, 70);
    // The right-hand factor acts first, so a product turns a vector by b and then by a.
    EXPECT_EQ((a * b) * Vector3(1, 2, 3), a * (b * Vector3(1, 2, 3)));
    EXPECT_TRUE(a * Quaternion::Inverse(a) == Quaternion::Identity());
}

TEST(Quaternion, SlerpClampsAndTakesTheShortArc) {
    const Quaternion a = Quaternion::Identity(), b = Quaternion::AngleAxis(90, {0, 1, 0});
    // The full arc is 90 degrees, so t = 0.5 gives 45. Values outside 0 to 1 stop at the ends: -1
    // gives 0 and 2 gives 90.
    const struct {
        float t;
        float expectedAngleFromA;
    } cases[] = {{-1, 0}, {0, 0}, {0.5f, 45}, {1, 90}, {2, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Slerp(a, b, c.t)), c.expectedAngleFromA, 0.05f);
    }
    // -b is the same rotation; the midpoint must still be 45 degrees away, not the long way round.
    const Quaternion negB(-b.x, -b.y, -b.z, -b.w);
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Slerp(a, negB, 0.5f)), 45, 0.05f);
}

TEST(Lerp, ClampsItsParameterOnlyWhenAsked) {
    // The range runs from 0 to 10, so t = 1.5 gives 10 when clamped and 15 when not, and t = -0.5
    // gives 0 and -5.
    const struct {
        float t;
        float clamped;
        float unclamped;
    } cases[] = {{-0.5f, 0, -5}, {0, 0, 0}, {0.25f, 2.5f, 2.5f}, {1, 10, 10}, {1.5f, 10, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_FLOAT_EQ(Lerp(0, 10, c.t), c.clamped);
        EXPECT_FLOAT_EQ(LerpUnclamped(0, 10, c.t), c.unclamped);
        EXPECT_EQ(Vector2::Lerp({0, 0}, {10, 20}, c.t), Vector2(c.clamped, 2 * c.clamped));
        EXPECT_EQ(Vector3::LerpUnclamped({0, 0, 0}, {10, 0, -10}, c.t),
                  Vector3(c.unclamped, 0, -c.unclamped));
        // Colour components are not limited to 1 here; they reach 10.
        EXPECT_EQ(Color::Lerp(Color::Clear(), Color(10, 10, 10, 10), c.t),
                  Color(c.clamped, c.clamped, c.clamped, c.clamped));
    }
}

TEST(Vector, EqualityIsWithinOneHundredThousandth) {
    // The distance between the points counts, not each component. Three differences of 6e-6 give
    // 6e-6 times the square root of 3, about 1.04e-5, which is just over the limit of 1e-5.
    const struct {
        Vector3 a, b;
        bool equal;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 3}, true},
        {{1, 2, 3}, {1 + 9e-6f, 2, 3}, true},
        {{0, 0, 0}, {1.1e-5f, 0, 0}, false},
        {{0, 0, 0}, {6e-6f, 6e-6f, 6e-6f}, false},  // each within, together beyond
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.b.x) + "," + std::to_string(c.b.y));
        EXPECT_EQ(c.a == c.b, c.equal);
    }
}

TEST(Vector, Operations) {
    EXPECT_EQ(Vector3::Cross({1, 0, 0}, {0, 1, 0}), Vector3(0, 0, 1));
    EXPECT_FLOAT_EQ(Vector3::Dot({1, 2, 3}, {4, 5, 6}), 32);
    EXPECT_FLOAT_EQ(Vector3(3, 4, 0).Magnitude(), 5);
    // A zero vector has no direction and stays zero, so callers get no NaN from a division by its
    // length.
    EXPECT_EQ(Vector3(0, 0, 0).Normalized(), Vector3::Zero());
    EXPECT_EQ(Vector2(3, 4).Normalized(), Vector2(0.6f, 0.8f));
    EXPECT_FLOAT_EQ(Vector2::Distance({0, 0}, {3, 4}), 5);
    EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 3), Vector3(3, 0, 0));
    EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {1, 0, 0}, 3), Vector3(1, 0, 0));  // never overshoots
    EXPECT_EQ(Vector2::Min({1, 5}, {3, 2}), Vector2(1, 2));
    EXPECT_EQ(Vector2::Max({1, 5}, {3, 2}), Vector2(3, 5));
    EXPECT_EQ(Vector3::Scale({1, 2, 3}, {2, 3, 4}), Vector3(2, 6, 12));
    EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {0, 5, 0}), 90, 1e-4);
    EXPECT_NEAR(Vector2::Angle({1, 0}, {-1, 0}), 180, 1e-3);
    // The angle to a zero vector is undefined, and the function answers 0.
    EXPECT_FLOAT_EQ(Vector3::Angle({0, 0, 0}, {1, 0, 0}), 0);
    // The step is a distance and works downwards too: from 5 towards 0 by 2 gives 3.
    EXPECT_FLOAT_EQ(MoveTowards(5, 0, 2), 3);
    // With equal bounds the range is zero, and the result is 0 instead of a division by zero.
    EXPECT_FLOAT_EQ(InverseLerp(2, 2, 7), 0);
}

TEST(Scalar, SmallestPositiveFloatIsTheSmallestDenormal) {
    volatile float smallest = kSmallestPositiveFloat;  // volatile: the check must run, not fold
    EXPECT_GT(smallest, 0.0f);
    // No float lies between this value and 0, so half of it rounds to 0.
    EXPECT_EQ(smallest / 2.0f, 0.0f);
    EXPECT_GT(smallest * 1.0f, 0.0f);  // flush-to-zero would turn this into 0
    // The numeric limit named min is the smallest normal float, and denormals lie below it.
    EXPECT_LT(smallest, std::numeric_limits<float>::min());
    EXPECT_TRUE(Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Approximately(1.0f, 1.001f));
}

TEST(Scalar, ClampPrefersTheLowerBoundWhenTheBoundsCross) {
    // The lower bound is checked first. With bounds 2 and 1, the value 1.5 is below 2 and gives 2,
    // while 3 passes that check, is above 1 and gives 1.
    const struct {
        float value, lo, hi, expected;
    } cases[] = {
        {0.5f, 0, 1, 0.5f},
        {-1, 0, 1, 0},
        {2, 0, 1, 1},
        // lo > hi: below lo reads lo, anything else reads hi.
        {0.5f, 2, 1, 2},
        {3, 2, 1, 1},
        {1.5f, 2, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.lo) + ".." + std::to_string(c.hi));
        EXPECT_EQ(Clamp(c.value, c.lo, c.hi), c.expected);
    }
}

TEST(Color, ConversionsRoundToNearestByte) {
    // Each component is scaled by 255 and rounded: 0.5 gives 127.5 and becomes 128, 0.25 gives
    // 63.75 and becomes 64, and 0.75 gives 191.25 and becomes 191. A NaN component becomes 0.
    const struct {
        Color in;
        Color32 expected;
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 1, 1, 1}, {255, 255, 255, 255}},
        {{0.5f, 0.25f, 0.75f, 1}, {128, 64, 191, 255}},
        {{1.0f / 255, 0.499f / 255, 0.501f / 255, 1}, {1, 0, 1, 255}},
        {{-1, 2, -0.0f, 1}, {0, 255, 0, 255}},  // out of range clamps
        {{NAN, 0, 0, 1}, {0, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.in.r) + "," + std::to_string(c.in.g) + "," + std::to_string(c.in.b));
        EXPECT_EQ(Color32(c.in), c.expected);
    }
    // Every byte survives the round trip through Color.
    for (int v = 0; v < 256; ++v) {
        // The channels get different values, so a swap of red, green or blue would show: v = 255
        // gives 255, 0, 127 and 255.
        const Color32 c(std::uint8_t(v), std::uint8_t(255 - v), std::uint8_t(v / 2), std::uint8_t(v));
        ASSERT_EQ(Color32(Color(c)), c) << v;
    }
    EXPECT_EQ(Color(Color32(255, 0, 51, 255)), Color(1, 0, 0.2f, 1));
    EXPECT_EQ(Color::White().WithAlpha(0.5f), Color(1, 1, 1, 0.5f));
    // The parameter 2 is clamped to 1, so the result is the second colour and no byte overflows.
    EXPECT_EQ(Color32::Lerp({0, 0, 0, 0}, {200, 100, 10, 255}, 2), Color32(200, 100, 10, 255));
}

TEST(Color, HsvRoundTrips) {
    // Black, white and other greys have no hue of their own, so black and white check that the
    // conversion still returns the same colour.
    const Color colors[] = {{1, 0, 0},          {0, 1, 0}, {0, 0, 1}, {0.2f, 0.4f, 0.6f},
                            {0.9f, 0.1f, 0.5f}, {0, 0, 0}, {1, 1, 1}};
    for (const Color& c : colors) {
        SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
        const Vector3 hsv = c.ToHsv();
        EXPECT_EQ(Color::FromHsv(hsv.x, hsv.y, hsv.z), c);
    }
    // Hue is a fraction of a full turn, so green at 120 degrees is one third.
    EXPECT_EQ(Color(0, 1, 0).ToHsv(), Vector3(1.0f / 3, 1, 1));
}

TEST(Rect, ContainsIncludesMinimumEdgesOnly) {
    const Rect r(10, 20, 30, 40);  // x in [10, 40), y in [20, 60)
    const struct {
        Vector2 p;
        bool inside;
    } cases[] = {
        {{10, 20}, true},     {{39.99f, 59.99f}, true}, {{40, 30}, false},     {{20, 60}, false},
        {{9.99f, 30}, false}, {{25, 40}, true},         {{25, 19.99f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.p.x) + "," + std::to_string(c.p.y));
        EXPECT_EQ(r.Contains(c.p), c.inside);
        // A negative size describes the same area from the other corner.
        EXPECT_EQ(Rect(40, 60, -30, -40).Contains(c.p), c.inside);
    }
    EXPECT_EQ(r.Center(), Vector2(25, 40));
    EXPECT_EQ(r.Max(), Vector2(40, 60));
    EXPECT_EQ(Rect::MinMax(10, 20, 40, 60), r);
    // The second rectangle starts at (39, 59), so it shares one unit in each direction.
    EXPECT_TRUE(r.Overlaps(Rect(39, 59, 10, 10)));
    EXPECT_FALSE(r.Overlaps(Rect(40, 20, 10, 10)));  // touching edges only
}

TEST(Matrix4x4, InverseUndoesTransforms) {
    const struct {
        const char* name;
        Matrix4x4 m;
    } cases[] = {
        {"identity", Matrix4x4::Identity()},
        {"translation", Matrix4x4::Translate({1, -2, 3})},
        {"rotation", Matrix4x4::Rotate(Quaternion::Euler(30, 60, 90))},
        {"trs", Matrix4x4::TRS({5, 6, 7}, Quaternion::Euler(10, 20, 30), {2, 0.5f, 3})},
        {"negative scale", Matrix4x4::TRS({0, 1, 0}, Quaternion::Identity(), {-1, 1, 4})},
    };
    const Vector3 p(0.5f, -1.5f, 2.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix4x4 inv = c.m.Inverse();
        const Matrix4x4 product = c.m * inv;
        // Computed entries carry rounding errors, so each is compared with the identity within
        // 1e-5.
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], Matrix4x4::Identity().m[i], 1e-5f) << i;
        EXPECT_EQ(inv.MultiplyPoint3x4(c.m.MultiplyPoint3x4(p)), p);
        EXPECT_EQ(inv.MultiplyPoint(c.m.MultiplyPoint(p)), p);
        EXPECT_EQ(inv.MultiplyVector(c.m.MultiplyVector(p)), p);
    }
    // A scale of 0 flattens y and loses that coordinate, so no inverse exists. The zero matrix is
    // returned in its place.
    Matrix4x4 singular = Matrix4x4::Scale({1, 0, 1});
    EXPECT_EQ(singular.Inverse(), Matrix4x4::Zero());
}

TEST(Matrix4x4, TrsAppliesScaleThenRotationThenTranslation) {
    const Matrix4x4 m = Matrix4x4::TRS({10, 0, 0}, Quaternion::Euler(0, 0, 90), {2, 2, 2});
    // The point (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0) and moved to (10, 2, 0).
    // Moving before turning would give another point.
    EXPECT_EQ(m.MultiplyPoint3x4({1, 0, 0}), Vector3(10, 2, 0));
    EXPECT_EQ(m.MultiplyVector({1, 0, 0}), Vector3(0, 2, 0));  // directions ignore translation
    Matrix4x4 projective = Matrix4x4::Identity();
    // The corner entry makes w equal to 2. MultiplyPoint divides by it and gives (1, 2, 3), while
    // the 3x4 form ignores the last row and returns the point unchanged.
    projective(3, 3) = 2;
    EXPECT_EQ(projective.MultiplyPoint({2, 4, 6}), Vector3(1, 2, 3));
    EXPECT_EQ(projective.MultiplyPoint3x4({2, 4, 6}), Vector3(2, 4, 6));
}

}  // namespace
}  // namespace platform
