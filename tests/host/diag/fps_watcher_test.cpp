#include <gtest/gtest.h>

#include "host/diag/fps_watcher.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/ui/text.h"
#include "tests/support/engine_fixture.h"

namespace {

TEST(FPSWatcherFormat, TwoIntegerDigitsAndTwoDecimals) {
    const struct {
        double fps;
        const char* text;
    } cases[] = {{60, "60.00"}, {7.5, "07.50"}, {120, "120.00"}, {0.5, "00.50"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FPSWatcher::Format(c.fps), c.text);
    }
}

class FPSWatcherTest : public Corvix::test::EngineTest {};

TEST_F(FPSWatcherTest, ShowsTheFrameRateOnceMoreThanTheIntervalGathered) {
    const struct {
        double step;
        int quietFrames;  // frames that gather at most 0.15 s: the text stays
        int moreFrames;   // frames after which more than 0.15 s has certainly gathered
        const char* text;
    } cases[] = {
        {1.0 / 60, 9, 2, "60.00"},
        {1.0 / 7.5, 2, 1, "07.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto* object = platform::SceneObject::Create("fps");
        auto* text = object->AddComponent<platform::ui::Text>();
        text->SetText("fps");
        object->AddComponent<FPSWatcher>();
        engine.Frames(c.quietFrames, c.step);
        EXPECT_EQ(text->GetText(), "fps");
        engine.Frames(c.moreFrames, c.step);
        EXPECT_EQ(text->GetText(), c.text);

        // The read-out is about real frames: a slower game clock does not change it.
        text->SetText("fps");
        platform::Time::SetTimeScale(0.5);
        engine.Frames(c.quietFrames + c.moreFrames, c.step);
        EXPECT_EQ(text->GetText(), c.text);
        platform::Time::SetTimeScale(1);
        platform::Destroy(object);
    }
}

}  // namespace
