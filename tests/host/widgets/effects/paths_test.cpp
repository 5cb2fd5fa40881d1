// Spline and Bezier paths: points at known parameters, and a path walked frame by frame.

#include <gtest/gtest.h>

#include <vector>

#include "host/widgets/effects/effects.h"
#include "platform/core/scene_object.h"
#include "platform/ui/element.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::SceneObject;
using platform::Vector3;

// The textbook uniform Catmull-Rom point, independent of the path's own form.
Vector3 CatmullRom(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float t) {
    return 0.5f * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * (t * t) +
                   (3 * p1 - p0 - 3 * p2 + p3) * (t * t * t));
}

void ExpectNear(Vector3 got, Vector3 expected) {
    EXPECT_NEAR(got.x, expected.x, 1e-4f);
    EXPECT_NEAR(got.y, expected.y, 1e-4f);
    EXPECT_NEAR(got.z, expected.z, 1e-4f);
}

class PathTest : public Corvix::test::EngineTest {
protected:
    CatmullPath* MakePath(const std::vector<Vector3>& points) {
        auto* path = SceneObject::Create("mover")->AddComponent<CatmullPath>();
        for (std::size_t i = 0; i < points.size(); ++i) path->AddWayPoint(points[i], i == 0);
        return path;
    }
    // A Lua-function slot backed by a host callable that counts its calls.
    platform::lua::Function Counter(int& calls, std::function<void()> also = {}) {
        return platform::lua::Function(
            platform::reflect::Callable::Of([&calls, also](std::span<const platform::reflect::Value>)
                                                -> platform::reflect::Result<platform::reflect::Value> {
                ++calls;
                if (also) also();
                return platform::reflect::Value();
            }));
    }

    const std::vector<Vector3> zigzag = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 2}};
};

TEST_F(PathTest, SegmentsAreHermiteCurvesThroughTheInnerPoints) {
    CatmullPath* path = MakePath(zigzag);
    const auto& p = zigzag;
    path->factor = 0.5f;  // the Catmull-Rom spline
    for (float u : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f, 1.5f}) {
        SCOPED_TRACE(u);
        const int k = int(u);
        const auto point = path->PointAt(u);
        ASSERT_TRUE(point);
        ExpectNear(*point, CatmullRom(p[k], p[k + 1], p[k + 2], p[k + 3], u - float(k)));
    }
    path->factor = 0.6f;  // the default: steeper tangents, worked out by hand
    ExpectNear(*path->PointAt(0.25f), {1.26875f, 0.84375f, 0});
    ExpectNear(*path->PointAt(1), p[2]);  // segments join at the way points
    EXPECT_FALSE(path->PointAt(2));       // segment 2 would need a sixth point
    EXPECT_FALSE(path->PointAt(-0.5f));
}

TEST_F(PathTest, MovesWithWarpedTimeAndCallsLuaOnceAtTheEnd) {
    CatmullPath* path = MakePath(zigzag);
    int calls = 0;
    path->StartMove(Counter(calls));
    EXPECT_FALSE(path->cat_stay);
    engine.Frames(2, 0.25);  // half a second: u = 0.5 + 0.6 * 0.25
    auto* element = path->Owner()->GetComponent<platform::ui::UiElement>();
    ASSERT_NE(element, nullptr);
    ExpectNear(element->LocalPosition(), *path->PointAt(0.65f));
    EXPECT_EQ(calls, 0);

    engine.Frames(3, 0.25);  // u passes 2: the path ends
    EXPECT_TRUE(path->cat_stay);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(path->stay_func);  // let go after its call
    engine.Frames(3, 0.25);
    EXPECT_EQ(calls, 1);
}

TEST_F(PathTest, ShortPathsEndAtOnceAndAnEndCallMayStartTheNextMove) {
    CatmullPath* path = MakePath({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}});
    int first = 0, second = 0;
    platform::lua::Function next = Counter(second);
    path->StartMove(Counter(first, [&] {
        path->AddWayPoint({3, 1, 0}, false);
        path->StartMove(next);
    }));
    engine.Frames(1, 0.01);
    EXPECT_EQ(first, 1);
    EXPECT_FALSE(path->cat_stay);  // the end call started another move
    EXPECT_TRUE(path->stay_func);  // which keeps its own function
    engine.Frames(1, 0.01);
    EXPECT_FALSE(path->cat_stay);  // four points now: a segment to walk
    engine.Frames(20, 0.25);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(first, 1);
}

TEST(BezierCurve, BernsteinFormsAtKnownParameters) {
    const Vector3 a{0, 0, 0}, b{0, 1, 0}, c{1, 1, 0}, d{1, 0, 4};
    const struct {
        const char* name;
        Vector3 got;
        Vector3 expected;
    } cases[] = {
        {"linear quarter", Bezier::BezierCurve(a, {4, 8, 0}, 0.25f), {1, 2, 0}},
        {"quadratic middle", Bezier::BezierCurve(a, {1, 2, 0}, {2, 0, 0}, 0.5f), {1, 1, 0}},
        {"quadratic end", Bezier::BezierCurve(a, {1, 2, 0}, {2, 0, 0}, 1), {2, 0, 0}},
        {"cubic start", Bezier::BezierCurve(a, b, c, d, 0), a},
        {"cubic middle", Bezier::BezierCurve(a, b, c, d, 0.5f), {0.5f, 0.75f, 0.5f}},
        {"cubic quarter", Bezier::BezierCurve(a, b, c, d, 0.25f), {0.15625f, 0.5625f, 0.0625f}},
        {"cubic end", Bezier::BezierCurve(a, b, c, d, 1), d},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ExpectNear(row.got, row.expected);
    }
}

}  // namespace
