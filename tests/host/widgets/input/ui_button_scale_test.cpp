/*
 * Drives a scaling button with scripted mouse and finger input and compares the element's scale
 * and the Lua callbacks with what each action should give. The first test walks whole gestures and
 * looks at the settled scale after each action; the second samples the press tween while it is
 * still running. Scales are relative to the rest scale the component finds on the element, so the
 * box is scaled before the component is added.
 */
#include "host/widgets/input/ui_button_scale.h"

#include <gtest/gtest.h>

#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"
#include "tests/host/widgets/input/gesture_fixture.h"

namespace widgettest {
namespace {

using Corvix::test::ScriptedPointer;
using platform::Vector3;

// Each step injects one pointer action, lets the tween run out, and checks the scale and the phases.
TEST_F(GestureTest, ButtonScaleAnimatesEachPhase) {
    enum Action { Hover, Down, Up, Leave };
    const struct {
        const char* name;
        ScriptedPointer pointer;
        // The three lists run in parallel: entry i of scales and phases belongs to action i, so
        // they must have the same length.
        std::vector<Action> actions;
        std::vector<float> scales;  // uniform scale after each action, rest scale 2
        std::vector<const char*> phases;
    } cases[] = {
        {"mouse",
         ScriptedPointer::Mouse(),
         {Hover, Down, Up, Leave},
         {2.2f, 1.9f, 2, 2},
         {"Phase(1)", "Phase(2)", "Phase(3)", "Phase(4)"}},
        // A finger enters as it presses and leaves as it lifts.
        {"touch",
         ScriptedPointer::Finger(),
         {Down, Up},
         {1.9f, 2},
         {"Phase(1),Phase(2)", "Phase(3),Phase(4)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SceneObject* box = stage.Box("btn", {200, 200});
        // Has to precede AddComponent, because mScale is already expected to hold this value right
        // after the component is added. A rest scale other than 1 shows that the factors multiply
        // it: hovering gives 2 x 1.1 = 2.2 and pressing 2 x 0.95 = 1.9.
        box->GetComponent<platform::ui::UiElement>()->SetLocalScale({2, 2, 2});
        auto* button = box->AddComponent<platform::ui::PushButton>();
        auto* scale = box->AddComponent<UIButtonScale>();
        scale->hover = {1.1f, 1.1f, 1.1f};
        scale->SetPointerLuaFunc(journal.Recorder("Phase"));
        EXPECT_EQ(scale->mScale, Vector3(2, 2, 2));
        EXPECT_EQ(button->colors.disabledColor, platform::Color::White());
        EXPECT_EQ(button->colors.pressedColor, platform::ui::TintBlock().pressedColor);
        Frame();
        for (std::size_t i = 0; i < c.actions.size(); ++i) {
            SCOPED_TRACE(i);
            // Leaves just the phases of the coming action in the journal, so a repeated or late
            // phase shows up in the step that caused it.
            journal.Clear();
            switch (c.actions[i]) {
                case Hover:
                    c.pointer.Move(stage.At());
                    break;
                case Down:
                    c.pointer.Down(stage.At());
                    break;
                case Up:
                    c.pointer.Up();
                    break;
                case Leave:
                    c.pointer.Move(stage.At({500, 0}));
                    break;
            }
            Run(0.25);
            EXPECT_EQ(box->GetComponent<platform::ui::UiElement>()->LocalScale(),
                      Vector3(c.scales[i], c.scales[i], c.scales[i]));
            EXPECT_EQ(journal.Names(), c.phases[i]);
        }
        // The next case puts its own box in the same place, so this one must not stay to receive
        // its input.
        platform::Destroy(box);
    }
}

TEST_F(GestureTest, ButtonScalePressTakesItsDuration) {
    platform::SceneObject* box = stage.Box("btn", {200, 200});
    box->AddComponent<UIButtonScale>();
    auto* element = box->GetComponent<platform::ui::UiElement>();
    Frame();
    ScriptedPointer::Finger().Down(stage.At());
    Frame();  // the tween starts from the rest scale in the press's frame
    EXPECT_FLOAT_EQ(element->LocalScale().x, 1.0f);
    // About halfway through, the scale must lie strictly between 1 and 0.95; a press that jumped
    // to its end value would fail here.
    Run(0.1);
    EXPECT_LT(element->LocalScale().x, 1.0f);
    EXPECT_GT(element->LocalScale().x, 0.95f);
    // Together with the previous run this makes 0.21 s, by which time the press has to be
    // finished.
    Run(0.11);
    EXPECT_FLOAT_EQ(element->LocalScale().x, 0.95f);
    // A separate Finger() object lifts the finger pressed above, since the finger is told by its
    // index and not by the object.
    ScriptedPointer::Finger().Up();
    Run(0.25);
    EXPECT_FLOAT_EQ(element->LocalScale().x, 1.0f);
}

}  // namespace
}  // namespace widgettest
