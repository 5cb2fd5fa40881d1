#include <gtest/gtest.h>

#include "tests/host/widgets/input/input_fixture.h"

namespace {

using platform::Input;
using platform::InputInjector;
using platform::SceneObject;
using platform::Vector2;
using platform::ui::EventDispatcher;
using platform::ui::UiElement;

// A panel at the middle of the screen holding a field `fieldOffset` below (negative) or above its
// centre, and a reference area whose origin is the screen's middle.
class OnFocusTest : public inputtest::InputTest {
protected:
    void Build(float fieldOffset) {
        SceneObject* area = SceneObject::Create("area", canvas);
        reference = platform::ui::EnsureElement(area);
        SceneObject* panelObject = SceneObject::Create("panel", canvas);
        panel = platform::ui::EnsureElement(panelObject);
        panel->SetAnchoredPosition({5, 7});
        field = MakeField<platform::ui::TextField>(panelObject);
        field->Owner()->GetComponent<UiElement>()->SetAnchoredPosition({0, fieldOffset - 7});
        focus = field->Owner()->AddComponent<UIInputOnFocus>();
        focus->rectOffParent = reference;
        focus->targetTransform = panel;
        engine.Frames(1);  // starts: the panel's position is recorded
    }

    UiElement* reference = nullptr;
    UiElement* panel = nullptr;
    platform::ui::TextField* field = nullptr;
    UIInputOnFocus* focus = nullptr;
};

TEST_F(OnFocusTest, LiftsThePanelWhileTheKeyboardIsShownAndLowersItWhenItHides) {
    Build(-120);
    EXPECT_EQ(focus->originPos, Vector2(5, 7));
    field->ActivateInputField();  // selects the field and opens the keyboard
    EXPECT_EQ(log.Count(platform::LogType::Log, "OnFocus"), 1);
    EXPECT_TRUE(focus->upUIByKeyboardShow);
    engine.Frames(1);
    EXPECT_EQ(panel->AnchoredPosition(), Vector2(5, 127));
    EXPECT_FALSE(focus->upUIByKeyboardShow);
    EXPECT_TRUE(focus->downUIByKeyboardHidden);
    engine.Frames(2);
    EXPECT_EQ(panel->AnchoredPosition(), Vector2(5, 127));  // lifted once, and stays

    // The user closes the keyboard: the panel returns and the field loses the selection.
    InputInjector::SetKeyboardVisible(false);
    engine.Frames(1);
    EXPECT_EQ(panel->AnchoredPosition(), Vector2(5, 7));
    EXPECT_EQ(EventDispatcher::Current()->Selected(), nullptr);
    EXPECT_FALSE(field->IsFocused());
    EXPECT_FALSE(focus->downUIByKeyboardHidden);
}

TEST_F(OnFocusTest, WaitsForTheKeyboardAndReturnsWhenTheFieldLosesFocus) {
    Build(-120);
    EventDispatcher::Current()->SetSelected(field->Owner());
    InputInjector::SetKeyboardVisible(false);  // the keyboard is slow to come up
    engine.Frames(2);
    EXPECT_EQ(panel->AnchoredPosition(), Vector2(5, 7));
    EXPECT_TRUE(focus->upUIByKeyboardShow);
    InputInjector::SetKeyboardVisible(true);
    engine.Frames(1);
    EXPECT_EQ(panel->AnchoredPosition(), Vector2(5, 127));

    EventDispatcher::Current()->SetSelected(nullptr);
    EXPECT_EQ(panel->AnchoredPosition(), Vector2(5, 7));
    EXPECT_FALSE(focus->upUIByKeyboardShow);
    EXPECT_FALSE(focus->downUIByKeyboardHidden);
}

TEST_F(OnFocusTest, LeavesAFieldAboveTheOriginWhereItIs) {
    Build(80);
    field->ActivateInputField();
    engine.Frames(1);
    EXPECT_EQ(panel->AnchoredPosition(), Vector2(5, 7));
    EXPECT_FALSE(focus->upUIByKeyboardShow);
    EXPECT_FALSE(focus->downUIByKeyboardHidden);
    EXPECT_TRUE(field->IsFocused());  // nothing was lifted, so the keyboard's state is not watched
}

}  // namespace
