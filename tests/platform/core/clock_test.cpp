/*
 * Steps an engine by hand and checks what follows from each step: the clock's read-outs, how many
 * fixed steps run, and the order of the phases in a frame. Time is read through static calls that
 * answer for the current engine, so each test steps first and reads afterwards. The random source
 * is tested here too, on its own and without an engine.
 */
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "tests/support/engine_fixture.h"

namespace platform {
namespace {

using Clock = Corvix::test::EngineTest;

// Notes what Time::DeltaTime answers inside each hook, because the same call gives the fixed step
// in one and the frame's step in the other.
class FixedCounter : public Component {
public:
    int steps = 0;
    double deltaSeen = 0;
    double updateDeltaSeen = 0;

protected:
    void OnFixedUpdate() override {
        ++steps;
        deltaSeen = Time::DeltaTime();
    }
    void OnUpdate() override { updateDeltaSeen = Time::DeltaTime(); }
};

TEST_F(Clock, ReadOuts) {
    EXPECT_EQ(Time::FrameCount(), 0);
    engine->Step(0.5);
    Time::SetTimeScale(0.5);
    engine->Step(0.5);
    EXPECT_EQ(Time::FrameCount(), 2);
    EXPECT_DOUBLE_EQ(Time::DeltaTime(), 0.25);
    EXPECT_DOUBLE_EQ(Time::UnscaledDeltaTime(), 0.5);
    // Scaled time adds up per frame: 0.5 at scale 1 plus 0.5 x 0.5 = 0.75, while the unscaled
    // clocks reach 1.0.
    EXPECT_DOUBLE_EQ(Time::GameTime(), 0.75);
    EXPECT_DOUBLE_EQ(Time::UnscaledTime(), 1.0);
    EXPECT_DOUBLE_EQ(Time::RealTimeSinceStartup(), 1.0);
    EXPECT_DOUBLE_EQ(Time::TimeSinceSceneLoad(), 0.75);
    // A negative scale is clamped to zero, so time can stand still but not run backwards.
    Time::SetTimeScale(-3);
    EXPECT_EQ(Time::TimeScale(), 0);
    engine->AdvanceClock(-1);  // refused
    EXPECT_DOUBLE_EQ(Time::RealTimeSinceStartup(), 1.0);
}

TEST_F(Clock, FixedStepsCatchUpWithinABound) {
    auto* counter = SceneObject::Create("o")->AddComponent<FixedCounter>();
    engine->Step(0);  // starts the component
    // The numbers fit a fixed step of 0.02 with the remainder carried over: 0.01 runs none, 0.01
    // more runs one, 0.05 runs two and leaves 0.01, and 0.03 more makes 0.04 and runs two. The 5.0
    // frame stops at the bound and its backlog is dropped, or the last row would run steps again.
    const struct {
        double step;
        int expected;
    } cases[] = {{0.01, 0}, {0.01, 1}, {0.05, 2}, {0.03, 2}, {5.0, kMaxFixedStepsPerFrame}, {0.01, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        counter->steps = 0;
        engine->Step(c.step);
        EXPECT_EQ(counter->steps, c.expected);
        EXPECT_NEAR(counter->updateDeltaSeen, c.step, 1e-9);  // the frame's own step again after them
    }
    EXPECT_DOUBLE_EQ(counter->deltaSeen, Time::kFixedStep);
}

// The inner block ends the engine's life, so the last two reads happen with no engine at all.
TEST(ClockWithoutEngine, ReadsZeroOnceTheEngineEnds) {
    {
        Corvix::test::ScopedEngine engine;
        engine->Step(0.5);
        EXPECT_DOUBLE_EQ(Time::DeltaTime(), 0.5);
    }
    EXPECT_EQ(Time::DeltaTime(), 0);
    EXPECT_EQ(Time::FrameCount(), 0);
}

TEST_F(Clock, FrameHooksRunInPhaseOrderAndCanBeRemoved) {
    std::vector<std::string> order;
    struct Late : Component {
        std::vector<std::string>* order;
        void OnUpdate() override { order->push_back("update"); }
        void OnLateUpdate() override { order->push_back("late"); }
    };
    auto* late = SceneObject::Create("o")->AddComponent<Late>();
    late->order = &order;
    FrameHookId render = 0;
    // Hooks are registered in nearly the reverse of the order they run in, so only the phase can
    // explain the expected list.
    engine->AddFrameHook(FramePhase::Render, [&] { order.push_back("render"); });
    engine->AddFrameHook(FramePhase::UiRebuild, [&] { order.push_back("ui"); });
    engine->AddFrameHook(FramePhase::Tweens, [&] { order.push_back("tweens"); });
    engine->AddFrameHook(FramePhase::Input, [&] { order.push_back("input"); });
    const FrameHookId poll = engine->AddFrameHook(FramePhase::PollIo, [&] {
        order.push_back("poll");
        engine->RemoveFrameHook(render);  // takes effect at once, also inside a frame
    });
    // The poll hook captured this variable by reference, so it sees the id assigned here. It
    // removes this hook before the Render phase of the same frame, which is why "second render" is
    // not in the expected list.
    render = engine->AddFrameHook(FramePhase::Render, [&] { order.push_back("second render"); });
    engine->Step(0.01);
    EXPECT_EQ(order, (std::vector<std::string>{"poll", "input", "update", "tweens", "late", "ui", "render"}));
    EXPECT_TRUE(engine->RemoveFrameHook(poll));
    EXPECT_FALSE(engine->RemoveFrameHook(poll));
}

TEST(RandomSource, SeededSequencesRepeatAndStayInRange) {
    Random::Seed(42);
    std::vector<float> first;
    for (int i = 0; i < 100; ++i) first.push_back(Random::Value());
    Random::Seed(42);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(Random::Value(), first[std::size_t(i)]);
    for (int i = 0; i < 1000; ++i) {
        // The integer range leaves out its upper end, so n is one of -2 to 2; the float range may
        // return its upper end.
        const int n = Random::Range(-2, 3);
        EXPECT_GE(n, -2);
        EXPECT_LT(n, 3);
        const float f = Random::Range(1.5f, 2.5f);
        EXPECT_GE(f, 1.5f);
        EXPECT_LE(f, 2.5f);
    }
    // An empty or reversed range gives back its first argument.
    EXPECT_EQ(Random::Range(4, 4), 4);
    EXPECT_EQ(Random::Range(2.0f, 1.0f), 2.0f);
}

}  // namespace
}  // namespace platform
