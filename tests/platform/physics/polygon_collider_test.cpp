#include <gtest/gtest.h>

#include "platform/core/scene_object.h"
#include "platform/physics/physics.h"
#include "platform/ui/element.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::SceneObject;
using platform::Vector2;
using platform::physics::EvenOddContains;
using platform::physics::PolygonCollider;

TEST(EvenOdd, InsideOutsideAndHoles) {
    const std::vector<Vector2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<Vector2> concave = {{0, 0}, {10, 0}, {10, 10}, {5, 3}, {0, 10}};  // a notch at the top
    // Two laps around nested squares: the inner square is crossed twice, a hole by the even-odd rule.
    const std::vector<Vector2> ring = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0},
                                       {3, 3}, {3, 7},  {7, 7},   {7, 3},  {3, 3}};
    // A bow tie whose centre is covered once by each lobe.
    const std::vector<Vector2> bowTie = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    const struct {
        const char* name;
        const std::vector<Vector2>* path;
        Vector2 point;
        bool inside;
    } cases[] = {
        {"square centre", &square, {5, 5}, true}, {"square outside", &square, {11, 5}, false},
        {"concave body", &concave, {5, 1}, true}, {"concave notch", &concave, {5, 8}, false},
        {"ring band", &ring, {1, 5}, true},       {"ring hole", &ring, {5, 5}, false},
        {"bow tie lobe", &bowTie, {2, 5}, true},  {"bow tie gap", &bowTie, {5, 8}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EvenOddContains(*c.path, c.point), c.inside);
    }
    EXPECT_FALSE(EvenOddContains({{0, 0}, {10, 0}}, {5, 0}));  // not an area
}

class PolygonColliderTest : public Corvix::test::EngineTest {};

TEST_F(PolygonColliderTest, TestsWorldPointsInTheObjectsSpace) {
    SceneObject* o = SceneObject::Create("hit");
    auto* element = platform::ui::EnsureElement(o);
    element->SetAnchoredPosition({100, 50});
    element->SetLocalScale({2, 2, 1});
    auto* collider = o->AddComponent<PolygonCollider>();
    collider->points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    collider->offset = {-5, -5};  // centred on the object
    EXPECT_TRUE(collider->OverlapPoint({100, 50}));
    EXPECT_TRUE(collider->OverlapPoint({109, 59}));  // scaled: the square spans 20 world units
    EXPECT_FALSE(collider->OverlapPoint({111, 50}));
    collider->SetEnabled(false);
    EXPECT_FALSE(collider->OverlapPoint({100, 50}));
}

}  // namespace
