/*
 * Checks how skeleton data is parsed from JSON and how the graphic component plays it. Parsing
 * either yields a list of named animations or returns null and logs an error under the asset's
 * name. The component test steps engine frames of fixed length, so playback times can be computed
 * exactly, and then clones the object to see which state a copy takes over. Clones share the
 * skeleton data but have their own playback state.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "platform/core/scene_object.h"
#include "platform/reflect/cloner.h"
#include "platform/skeleton/skeleton.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace platform::skeleton;

// The span points into the given characters without copying them, so the text must outlive its
// use. The literals passed here last for the whole program.
std::span<const std::uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(SkeletonData, Parsing) {
    // A missing duration is accepted, as "win" shows, while a missing name or a negative duration
    // refuses the whole file.
    const struct {
        const char* name;
        const char* json;
        int animations;  // -1: refused
    } cases[] = {
        {"two animations", R"({"animations": [{"name": "idle", "duration": 1.5}, {"name": "win"}]})", 2},
        {"empty list", R"({"animations": []})", 0},
        {"not JSON", "{", -1},
        {"no list", R"({"bones": []})", -1},
        {"nameless", R"({"animations": [{"duration": 1}]})", -1},
        {"negative duration", R"({"animations": [{"name": "a", "duration": -1}]})", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture in each pass keeps the error count to this case alone.
        Corvix::test::LogCapture log;
        auto data = SkeletonData::FromJson("emoji", Bytes(c.json));
        if (c.animations < 0) {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(log.Count(platform::LogType::Error, "emoji"), 1);
        } else {
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(int(data->Animations().size()), c.animations);
        }
    }
    auto data = SkeletonData::FromJson("emoji", Bytes(cases[0].json));
    ASSERT_NE(data->FindAnimation("idle"), nullptr);
    EXPECT_FLOAT_EQ(data->FindAnimation("idle")->duration, 1.5f);
    EXPECT_EQ(data->FindAnimation("nope"), nullptr);
}

class SkeletonGraphicTest : public Corvix::test::EngineTest {};

TEST_F(SkeletonGraphicTest, PlaysTrackZeroEveryFrameAndClones) {
    auto data = SkeletonData::FromJson("emoji", Bytes(R"({"animations": [{"name": "idle", "duration": 1},
                                                                          {"name": "pop", "duration": 0.5}]})"));
    platform::SceneObject* o = platform::SceneObject::Create("emoji");
    SkeletonGraphic* g = o->AddComponent<SkeletonGraphic>();
    g->skeletonData = data.get();
    g->startingAnimation = "idle";
    engine.Frames(1, 0.25);
    EXPECT_EQ(g->State().CurrentAnimationName(0), "idle");
    // The first frame counts too: 5 frames of 0.25 s make 1.25 s, which wraps to 0.25 s.
    engine.Frames(4, 0.25);  // loops: 1.25 s into a 1 s animation
    EXPECT_NEAR(g->State().GetCurrent(0)->time, 0.25f, 1e-4f);

    EXPECT_TRUE(g->State().SetAnimation(0, "pop", false));
    // Three frames make 0.75 s, past the end of the 0.5 s animation. Without looping, the time
    // stops at 0.5 and the entry is marked complete.
    engine.Frames(3, 0.25);
    EXPECT_TRUE(g->State().GetCurrent(0)->complete);
    EXPECT_FLOAT_EQ(g->State().GetCurrent(0)->time, 0.5f);
    EXPECT_FALSE(g->State().SetAnimation(0, "missing", true));
    EXPECT_EQ(g->State().CurrentAnimationName(0), "pop");  // unchanged

    // Clone copies components through reflection, so the classes and the component cloner are set
    // up before it is called.
    RegisterClasses();
    platform::reflect::InstallComponentCloner();
    platform::SceneObject* copy = platform::Clone(*o);
    ASSERT_NE(copy, nullptr);
    SkeletonGraphic* cg = copy->GetComponent<SkeletonGraphic>();
    ASSERT_NE(cg, nullptr);
    // The data is shared by pointer, not duplicated.
    EXPECT_EQ(cg->skeletonData.Get(), data.get());
    engine.Frames(1);
    // The original is on "pop" by now, so "idle" shows that the current track was not copied.
    EXPECT_EQ(cg->State().CurrentAnimationName(0), "idle");  // the copy starts its own starting animation

    // An animation set before the first frame is kept over the starting one.
    SkeletonGraphic* early = platform::Clone(*o)->GetComponent<SkeletonGraphic>();
    // No frame has run since the clone was made, so this call comes before the component applies
    // its starting animation.
    EXPECT_TRUE(early->State().SetAnimation(0, "pop", true));
    engine.Frames(1);
    EXPECT_EQ(early->State().CurrentAnimationName(0), "pop");
}

}  // namespace
