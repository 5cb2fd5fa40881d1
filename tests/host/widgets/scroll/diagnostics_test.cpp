/*
 * Tests two small helper components: one logs a warning when its element changes size, the other
 * copies its element's anchored, local and world positions into fields. The tests set up plain
 * elements, run a frame, and then read the captured log or the fields.
 */
#include <gtest/gtest.h>

#include "platform/core/application.h"
#include "platform/input/input.h"
#include "tests/host/widgets/scroll/scroll_fixture.h"

namespace {

using platform::LogType;
using platform::Vector2;
using platform::Vector3;

class DiagnosticsTest : public scrolltest::ScrollTest {};

TEST_F(DiagnosticsTest, UIDeviceOrientationLogsWhenItsSizeChanges) {
    platform::ui::UiElement* e = MakeElement({100, 200});
    e->Owner()->AddComponent<UIDeviceOrientation>();
    engine.Frames(1);
    EXPECT_EQ(log.Count(LogType::Warning, "Add UIDeviceOrientation"), 1);

    e->SetAnchoredPosition({3, 4});  // moved, not resized
    EXPECT_EQ(log.Count(LogType::Warning, "Device Oriented to"), 0);

    platform::InputInjector::SetDeviceOrientation(platform::DeviceOrientation::LandscapeLeft);
    engine.Frames(1);
    // No frame runs between this resize and the check, so the warning has to be logged during the
    // call itself.
    e->SetSizeDelta({200, 100});
    EXPECT_EQ(log.Count(LogType::Warning, "Device Oriented toPortrait Input LandscapeLeft"), 1);
    e->SetSizeDelta({200, 100});  // the same size again
    EXPECT_EQ(log.Count(LogType::Warning, "Device Oriented to"), 1);

    // The next resize is a real change, so only the disabled state can keep the count at 1.
    e->Owner()->GetComponent<UIDeviceOrientation>()->SetEnabled(false);
    e->SetSizeDelta({50, 50});
    EXPECT_EQ(log.Count(LogType::Warning, "Device Oriented to"), 1);
}

TEST_F(DiagnosticsTest, AnchorPosRecordsItsPositions) {
    platform::ui::UiElement* parent = MakeElement({400, 400});
    parent->SetAnchoredPosition({10, 20});
    platform::ui::UiElement* e = MakeElement({100, 100}, parent->Owner());
    e->SetAnchorMin({0, 0});
    e->SetAnchorMax({0, 0});
    e->SetAnchoredPosition({5, 6});
    auto* a = e->Owner()->AddComponent<AnchorPos>();
    engine.Frames(1);
    EXPECT_EQ(a->rt.Get(), e);
    EXPECT_EQ(a->anchor, Vector3(5, 6, 0));
    EXPECT_EQ(a->local, e->LocalPosition());
    EXPECT_EQ(a->pos, e->WorldPosition());
    // The anchors are at the parent's lower left corner, 200 from its centre on both axes: 5 - 200
    // = -195 and 6 - 200 = -194.
    EXPECT_EQ(Vector2(a->local), Vector2(-195, -194));
}

}  // namespace
