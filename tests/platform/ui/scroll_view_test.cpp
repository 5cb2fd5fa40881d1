#include <gtest/gtest.h>

#include <vector>

#include "platform/core/application.h"
#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "tests/support/engine_fixture.h"

namespace {

using platform::InputInjector;
using platform::SceneObject;
using platform::Vector2;
using namespace platform::ui;

// Keeps the velocity it had when the drag ended, as subclasses that snap to pages read it.
class VelocityProbe : public ScrollView {
public:
    void OnEndDrag(PointerData& data) override {
        velocityAtEnd = Velocity();
        ScrollView::OnEndDrag(data);
    }
    Vector2 velocityAtEnd;
};

class ScrollViewTest : public Corvix::test::EngineTest {
protected:
    void SetUp() override {
        SceneObject::Create("EventSystem")->AddComponent<EventDispatcher>();
        SceneObject* canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<Canvas>();
        EnsureElement(canvas);
        SceneObject* view = SceneObject::Create("view", canvas);
        EnsureElement(view)->SetSizeDelta({200, 200});
        view->AddComponent<Graphic>();
        SceneObject* content = SceneObject::Create("content", view);
        UiElement* c = EnsureElement(content);
        c->SetPivot({0.5f, 1});
        c->SetSizeDelta({200, 1000});
        c->SetAnchoredPosition({0, 100});  // top edges flush: scrolled to the top
        scroll = view->AddComponent<VelocityProbe>();
        scroll->content = c;
        scroll->horizontal = false;
        scroll->onValueChanged.AddListener([this](Vector2 p) { changes.push_back(p.y); });
        center = {float(platform::Application::ScreenWidth()) / 2,
                  float(platform::Application::ScreenHeight()) / 2};
        engine.Frames(1);
    }

    // A touch dragged upwards by `step` per frame for `frames` frames, then released.
    void Fling(float step, int frames) {
        InputInjector::TouchDown(0, center);
        engine.Frames(1);
        for (int i = 1; i <= frames; ++i) {
            InputInjector::TouchMove(0, center + Vector2(0, step * float(i)));
            engine.Frames(1);
        }
        InputInjector::TouchUp(0);
        engine.Frames(1);
    }

    float ContentY() const { return scroll->content->AnchoredPosition().y; }

    VelocityProbe* scroll = nullptr;
    std::vector<float> changes;
    Vector2 center;
};

TEST_F(ScrollViewTest, DragCarriesVelocityIntoEndDragAndInertia) {
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1);
    Fling(20, 5);
    EXPECT_GT(scroll->velocityAtEnd.y, 0);
    EXPECT_FALSE(scroll->IsDragging());
    const float released = ContentY();
    EXPECT_GT(released, 100);
    engine.Frames(5);
    EXPECT_GT(ContentY(), released);  // inertia carries on after release
    ASSERT_FALSE(changes.empty());
    EXPECT_LT(changes.back(), 1);  // normalized position falls as the content moves up
}

TEST_F(ScrollViewTest, StopMovementEndsInertia) {
    Fling(20, 5);
    scroll->StopMovement();
    EXPECT_EQ(scroll->Velocity(), Vector2());
    const float stopped = ContentY();
    changes.clear();
    engine.Frames(5);
    EXPECT_FLOAT_EQ(ContentY(), stopped);
    EXPECT_TRUE(changes.empty());  // nothing moved, nothing raised
}

TEST_F(ScrollViewTest, ValueChangedAfterADirectSetAndNotWhenIdle) {
    engine.Frames(3);
    EXPECT_TRUE(changes.empty());
    scroll->SetVerticalNormalizedPosition(0.5f);
    EXPECT_FLOAT_EQ(ContentY(), 500);  // half of the 800 hidden units
    engine.Frames(3);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FLOAT_EQ(changes[0], 0.5f);
}

TEST_F(ScrollViewTest, ElasticEdgeSpringsBackAndStrayEndDragIsHarmless) {
    Fling(-20, 5);  // pulled down past the top
    EXPECT_LT(ContentY(), 100);
    engine.Frames(120);
    EXPECT_NEAR(ContentY(), 100, 0.01);
    PointerData data;
    scroll->OnEndDrag(data);  // an end-drag whose begin-drag was dropped
    engine.Frames(2);
    EXPECT_NEAR(ContentY(), 100, 0.01);
    EXPECT_FALSE(scroll->IsDragging());
}

}  // namespace
