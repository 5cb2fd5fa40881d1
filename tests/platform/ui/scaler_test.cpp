#include "platform/ui/scaler.h"

#include <gtest/gtest.h>

#include "platform/core/application.h"
#include "platform/core/scene_object.h"
#include "platform/ui/canvas.h"
#include "tests/support/engine_fixture.h"

namespace platform::ui {
namespace {

TEST(ReferenceScaler, MatchesWidthHeightOrABlend) {
    ReferenceScaler scaler;
    scaler.referenceResolution = {750, 1334};
    const struct {
        float match;
        Vector2 screen;
        float expected;
    } cases[] = {
        {0, {1500, 1334}, 2}, {1, {1500, 1334}, 1},    {0.5f, {1500, 667}, 1},
        {0, {750, 1334}, 1},  {0.5f, {3000, 1334}, 2}, {2, {750, 2668}, 2},  // a match past 1 counts as 1
        {0, {0, 1334}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.match << " " << c.screen.x << "x" << c.screen.y);
        scaler.matchWidthOrHeight = c.match;
        EXPECT_NEAR(scaler.ScaleFor(c.screen), c.expected, 1e-5);
    }
    scaler.referenceResolution = {0, 1334};
    EXPECT_EQ(scaler.ScaleFor({750, 1334}), 1);
}

using ReferenceScalerOnCanvas = Corvix::test::EngineTest;

TEST_F(ReferenceScalerOnCanvas, SetsTheCanvasScaleEveryFrame) {
    DeviceProfile profile;
    profile.screenWidth = 1500;
    profile.screenHeight = 2668;
    Application::ApplyProfile(profile);
    SceneObject* root = SceneObject::Create("UIRoot");
    auto* canvas = root->AddComponent<Canvas>();
    auto* scaler = root->AddComponent<ReferenceScaler>();
    EXPECT_FLOAT_EQ(canvas->scaleFactor, 1500.f / 800) << "applied as soon as it is enabled";
    scaler->referenceResolution = {750, 1334};
    engine.Frames(1);
    EXPECT_FLOAT_EQ(canvas->scaleFactor, 2);
    scaler->referenceResolution = {1500, 2668};
    engine.Frames(1);
    EXPECT_FLOAT_EQ(canvas->scaleFactor, 1);
    Application::Reset();
}

}  // namespace
}  // namespace platform::ui
