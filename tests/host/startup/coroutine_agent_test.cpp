/*
 * Checks when CoroutineAgent runs an operation after a wait, how steps chain, and which component
 * a routine lives and dies with. The fixture registers a game manager with the facade, since
 * routines started without an explicit owner run on it. Time moves only when a test steps frames
 * of 0.25 s, so each wait can be stated as an exact number of frames.
 */
#include "host/startup/coroutine_agent.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/startup/facade.h"
#include "host/startup/noti_const.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"
#include "tests/support/engine_fixture.h"

namespace Corvix {
namespace {

using platform::RoutineHandle;

// An empty component, enough to own routines.
struct Holder : platform::Component {};

class CoroutineAgentTest : public Corvix::test::EngineTest {
protected:
    void SetUp() override {
        managers = platform::SceneObject::Create(std::string(ManagerName::Game));
        game = managers->AddComponent<Holder>();
        // Routines started without an owner look up this manager, so it has to be registered
        // before a test starts one.
        AppFacade::Instance()->AddManager(ManagerName::Game, game);
    }
    void TearDown() override {
        AppFacade::ReleaseInstance();
        EngineTest::TearDown();
    }
    // Steps 0.25 s frames until `ran` or four frames; answers the frame it ran in (0: before any frame,
    // -1: never).
    int FrameOfRun(const bool& ran) {
        // An operation may run inside the call that started it, before any frame.
        if (ran) return 0;
        for (int frame = 1; frame <= 4; ++frame) {
            engine.Frames(1, 0.25);
            if (ran) return frame;
        }
        return -1;
    }

    platform::SceneObject* managers = nullptr;
    Holder* game = nullptr;
};

// WaitUntil holds its operation back as long as the condition answers true, and runs it at the
// first false. The condition is checked once at the start and then each frame: checks++ < 2 is
// true at the start and in frame 1, and false in frame 2. The time waits follow from the 0.25 s
// step: 0.5 s ends in frame 2, 0.75 s in frame 3.
TEST_F(CoroutineAgentTest, EachFormRunsItsOperationWhenItsWaitEnds) {
    using Start = std::function<RoutineHandle(CoroutineAgent::Operation)>;
    int checks = 0;
    const struct {
        const char* name;
        Start start;
        int frame;
    } cases[] = {
        {"WaitUntil false at the first check",
         [](auto op) { return CoroutineAgent::WaitUntil([] { return false; }, op); }, 0},
        {"WaitUntil true for two checks",
         [&](auto op) { return CoroutineAgent::WaitUntil([&] { return checks++ < 2; }, op); }, 2},
        {"WaitUntil without a condition", [](auto op) { return CoroutineAgent::WaitUntil(nullptr, op); }, 0},
        {"DelayAction 0.5 s of game time", [](auto op) { return CoroutineAgent::DelayAction(0.5f, op); }, 2},
        {"DelayAction next frame",
         [](auto op) { return CoroutineAgent::DelayAction(platform::NextFrame{}, op); }, 1},
        {"DelayAction real seconds",
         [](auto op) { return CoroutineAgent::DelayAction(platform::RealSeconds{0.75}, op); }, 3},
        {"DelayAction until",
         [&](auto op) {
             // The opposite sense to WaitUntil: this wait ends when the condition turns true. The
             // check at the start counts 1 and fails, the one in frame 1 counts 2 and passes.
             return CoroutineAgent::DelayAction(platform::Until{[&] { return ++checks > 1; }}, op);
         },
         1},
        {"WaitForEndOfFrame", [](auto op) { return CoroutineAgent::WaitForEndOfFrame(op); }, 1},
        {"stopped before its wait ends",
         [](auto op) {
             RoutineHandle h = CoroutineAgent::DelayAction(0.25f, op);
             // Stopping through the handle must drop the operation for good, so four frames pass
             // without it.
             h.Stop();
             return h;
         },
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two rows count in this shared variable, so it starts from zero for each row.
        checks = 0;
        bool ran = false;
        RoutineHandle handle = c.start([&] { ran = true; });
        EXPECT_EQ(FrameOfRun(ran), c.frame);
        EXPECT_FALSE(handle.IsRunning());
    }
}

// With nothing to run there is no reason to wait: neither the 10 s nor a condition that stays true
// keeps the routine alive.
TEST_F(CoroutineAgentTest, AbsentOperationsEndAtOnceWithoutWaiting) {
    EXPECT_FALSE(CoroutineAgent::DelayAction(platform::Seconds{10}, nullptr).IsRunning());
    EXPECT_FALSE(CoroutineAgent::WaitUntil([] { return true; }, nullptr).IsRunning());
}

TEST_F(CoroutineAgentTest, ChainedStepsWaitOneAfterAnother) {
    std::vector<std::string> ran;
    bool hold = true;
    // The name is captured by value because the step runs long after mark has returned; the list
    // is captured by reference so all steps write to the same one.
    auto mark = [&ran](const char* name) { return [&ran, name] { ran.push_back(name); }; };
    RoutineHandle handle = CoroutineAgent::DelayAction(
        nullptr, {CoroutineAgent::PackCoroutine(platform::NextFrame{}, mark("a")),
                  CoroutineAgent::PackCoroutine(platform::Seconds{0.5}, mark("b")),
                  CoroutineAgent::PackCoroutine(platform::While{[&] { return hold; }}, nullptr),
                  CoroutineAgent::PackCoroutine(platform::NextFrame{}, mark("c"))});
    // Each step's wait begins when the step before it has ended. Step a runs in frame 1, and b
    // runs 0.5 s after that, in frame 3. From then on the While step blocks c for as long as hold
    // is true.
    const std::vector<std::vector<std::string>> afterFrame = {
        {"a"}, {"a"}, {"a", "b"}, {"a", "b"}, {"a", "b"}};
    for (std::size_t i = 0; i < afterFrame.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        engine.Frames(1, 0.25);
        EXPECT_EQ(ran, afterFrame[i]);
    }
    hold = false;
    // One frame lets the While step see that hold is false, the second serves the NextFrame wait
    // of c.
    engine.Frames(2, 0.25);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(handle.IsRunning());
}

TEST_F(CoroutineAgentTest, RoutinesEndWithTheirOwner) {
    auto* behaviour = platform::SceneObject::Create("owner")->AddComponent<Holder>();
    int ran = 0;
    RoutineHandle own = CoroutineAgent::DelayAction(
        0.25f, [&] { ++ran; }, behaviour);
    // No owner is given, so this routine belongs to the game manager.
    RoutineHandle byDefault = CoroutineAgent::DelayAction(0.25f, [&] { ++ran; });
    platform::Destroy(behaviour->Owner());
    platform::Destroy(game);
    // Both routines count as ended as soon as their owners are destroyed, before another frame
    // runs.
    EXPECT_FALSE(own.IsRunning());
    EXPECT_FALSE(byDefault.IsRunning());
    engine.Frames(2, 0.25);
    EXPECT_EQ(ran, 0);

    // Without a game manager nothing starts.
    EXPECT_FALSE(CoroutineAgent::WaitUntil(nullptr, [&] { ++ran; }).IsRunning());
    EXPECT_EQ(ran, 0);
    // Only the start without a game manager logs an error; routines that end with their owner do
    // so quietly.
    EXPECT_EQ(log.Count(platform::LogType::Error, "CoroutineAgent"), 1);
}

// Calls the agent by method name through reflection, the way scripts do, with a number for the
// wait and callables for the condition and the operation.
TEST_F(CoroutineAgentTest, ScriptsReachTheSecondsAndConditionForms) {
    const auto& agent = platform::reflect::Register<CoroutineAgent>();
    int ran = 0;
    const platform::reflect::Value count =
        platform::reflect::Callable::Of([&](std::span<const platform::reflect::Value>) {
            ++ran;
            return platform::reflect::Result<platform::reflect::Value>(platform::reflect::Value());
        });
    const platform::reflect::Value delay[] = {0.25, count};
    ASSERT_TRUE(agent.Call(nullptr, "DelayAction", delay));  // the behaviour defaults to the game manager
    const platform::reflect::Value never =
        platform::reflect::Callable::Of([](std::span<const platform::reflect::Value>) {
            return platform::reflect::Result<platform::reflect::Value>(platform::reflect::Value(false));
        });
    const platform::reflect::Value until[] = {never, count};
    ASSERT_TRUE(agent.Call(nullptr, "WaitUntil", until));
    // The condition answers false at its first check, so this operation ran within the call; the
    // 0.25 s delay adds the second run in the next frame.
    EXPECT_EQ(ran, 1);
    engine.Frames(1, 0.25);
    EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace Corvix
