/*
 * Drives a scroll view that sorts its normalized position into a left, a mid and a right zone and
 * calls the function set for that zone. The fixture builds a 200 wide view over 1000 wide content,
 * and its zone functions append their names to a shared journal, so a test raises the change event
 * and reads back what ran. Each function also holds a copy of one shared token, whose use count
 * shows when the view lets go of it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/widgets/scroll/scroll.h"
#include "platform/core/scene_object.h"
#include "platform/lua/reference.h"
#include "platform/ui/ui.h"
#include "tests/support/widgets/scroll_list.h"

namespace {

using platform::SceneObject;
using platform::Vector2;
using platform::lua::Function;
using platform::reflect::Callable;
using platform::reflect::Result;
using platform::reflect::Value;

class ValChangedWrapScrollTest : public Corvix::test::EngineTest {
protected:
    void SetUp() override {
        SceneObject* canvas = Corvix::test::MakeWidgetCanvas();
        SceneObject* object = SceneObject::Create("view", canvas);
        platform::ui::EnsureElement(object)->SetSizeDelta({200, 200});
        SceneObject* content = SceneObject::Create("content", object);
        view = object->AddComponent<ValChangedWrapScroll>();
        view->content = platform::ui::EnsureElement(content);
        view->content->SetSizeDelta({1000, 200});
        view->vertical = false;
        view->SetLeftFunction(Zone("left"));
        view->SetMidFunction(Zone("mid"));
        view->SetRightFunction(Zone("right"));
        engine.Frames(1);
    }

    // The init capture copies the fixture's token into the callable, while `this` is a plain
    // pointer, so a function must not be called after the fixture is gone.
    Function Zone(std::string name) {
        return Function(Callable::Of([this, name, token = token](std::span<const Value>) {
            calls.push_back(name);
            return Result<Value>(Value());
        }));
    }

    ValChangedWrapScroll* view = nullptr;
    std::vector<std::string> calls;
    std::shared_ptr<int> token = std::make_shared<int>();
};

TEST_F(ValChangedWrapScrollTest, EveryChangeCallsTheFunctionOfItsZone) {
    // A bound belongs to the zone above it: 0.29 is still left, 0.3 is mid, and 0.7 is right. The
    // 0.7 row is repeated to stay within one zone.
    const struct {
        float position;
        int zone;
        const char* call;
    } cases[] = {
        {0.29f, -1, "left"}, {0.3f, 0, "mid"}, {0.69f, 0, "mid"}, {0.7f, 1, "right"}, {0.7f, 1, "right"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        calls.clear();
        view->onValueChanged.Invoke({c.position, 0.9f});
        EXPECT_EQ(view->curIndex, c.zone);
        EXPECT_EQ(view->lastIndex, c.zone);
        EXPECT_EQ(calls, std::vector<std::string>{c.call}) << "also when the zone stays the same";
        EXPECT_EQ(view->ValChanged(), Vector2(c.position, 0.9f));
    }

    // A vertical view reads the other axis.
    view->vertical = true;
    calls.clear();
    // Reading x would give 0.9 and so the right zone; only y, 0.1, leads to left.
    view->onValueChanged.Invoke({0.9f, 0.1f});
    EXPECT_EQ(calls, std::vector<std::string>{"left"});

    // The platform view raises the event when its position changes.
    view->vertical = false;
    calls.clear();
    view->SetHorizontalNormalizedPosition(1);
    engine.Frames(2);
    EXPECT_EQ(calls, std::vector<std::string>{"right"});
}

TEST_F(ValChangedWrapScrollTest, SettingThePositionCallsNothing) {
    // The current zone is worked out at once, 0 for mid, but lastIndex stays at -1.
    view->SetValChanged({0.5f, 0});
    EXPECT_EQ(view->curIndex, 0);
    EXPECT_EQ(view->lastIndex, -1);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ValChangedWrapScrollTest, ThresholdsOutsideZeroToOneAreRefused) {
    // Only the first row is accepted. The rows share one view, so each later value, 0 and 1
    // included, must leave the earlier 0.4 in place.
    const struct {
        float value;
        float left;
    } cases[] = {{0.4f, 0.4f}, {-0.1f, 0.4f}, {1.5f, 0.4f}, {0, 0}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        view->SetLeftThreshold(c.value);
        view->SetRightThreshold(c.value);
        EXPECT_FLOAT_EQ(view->LeftThreshold, c.left);
        EXPECT_FLOAT_EQ(view->RightThreshold, c.left);
    }
}

TEST_F(ValChangedWrapScrollTest, FunctionsAreReleasedWhenReplacedAndAtDestruction) {
    const long held = token.use_count();
    view->SetMidFunction(Function());
    EXPECT_EQ(token.use_count(), held - 1);
    view->onValueChanged.Invoke({0.5f, 0});
    EXPECT_TRUE(calls.empty()) << "no function, no call";
    platform::Destroy(view);
    // The left and right functions go with the view, which leaves the fixture's own token.
    EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
