/*
 * Checks coroutines that are owned by a component and resumed by the engine's frames. StartRoutine
 * runs a routine at once up to its first unsatisfied wait and returns a handle; after that, each
 * stepped frame may resume it until it returns, throws, is stopped or loses its owner. Awaiting
 * another routine runs that one inside the first, which goes on in the same frame in which the
 * inner one ends. The tests count frames to pin down when each wait ends, and use guards in the
 * routines' locals to see when their frames are destroyed.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/routine.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "tests/support/engine_fixture.h"

namespace platform {
namespace {

using Routines = Corvix::test::EngineTest;

// Adds nothing to Component; the tests need a component of some kind to own their routines.
class Host : public Component {};

// Can be awaited directly because it has IsDone(); the wait ends once a test sets `value`.
struct Flag {
    bool value = false;
    bool IsDone() const { return value; }
};

// Sets *freed when the routine's frame is destroyed (its locals' destructors ran).
struct FrameGuard {
    bool* freed;
    ~FrameGuard() { *freed = true; }
};

// Writes its first step as soon as it is awaited and its last one two frames later. `steps` is
// kept across both waits, so the vector has to outlive this routine.
Routine Child(std::vector<std::string>* steps) {
    steps->push_back("child start");
    co_await NextFrame{};
    co_await NextFrame{};
    steps->push_back("child end");
}

// Each case starts one routine before frame 1 and notes the frame in which the wait ends; frames are
// 0.25 s apart (exact in binary), and `before` runs before every frame.
TEST_F(Routines, WaitKinds) {
    Flag flag;
    struct Case {
        const char* name;
        std::function<Routine(std::int64_t*)> make;
        // Counted from the frame in which the routine started, not from the start of the engine.
        std::int64_t expectedFrame;
        double timeScale = 1;
    };
    const Case cases[] = {
        {"next frame",
         [](std::int64_t* at) -> Routine {
             co_await NextFrame{};
             *at = Time::FrameCount();
         },
         1},
        {"two next frames",
         [](std::int64_t* at) -> Routine {
             co_await NextFrame{};
             co_await NextFrame{};
             *at = Time::FrameCount();
         },
         2},
        {"end of frame",
         [](std::int64_t* at) -> Routine {
             co_await EndOfFrame{};
             *at = Time::FrameCount();
         },
         1},
        {"game seconds",
         [](std::int64_t* at) -> Routine {
             // Four frames of 0.25 s add up to 1.0 s, so the wait ends in frame 4.
             co_await Seconds{1.0};
             *at = Time::FrameCount();
         },
         4},
        {"zero seconds wait one frame",
         [](std::int64_t* at) -> Routine {
             co_await Seconds{0};
             *at = Time::FrameCount();
         },
         1},
        {"game seconds at half speed",
         [](std::int64_t* at) -> Routine {
             // At half speed a frame adds only 0.125 s of game time, so 1.0 s takes 8 frames.
             co_await Seconds{1.0};
             *at = Time::FrameCount();
         },
         8, 0.5},
        {"real seconds ignore the time scale",
         [](std::int64_t* at) -> Routine {
             // Real time still advances 0.25 s per frame at half speed, so this takes 4 frames
             // where game seconds need 8.
             co_await RealSeconds{1.0};
             *at = Time::FrameCount();
         },
         4, 0.5},
        {"until a condition",
         [&flag](std::int64_t* at) -> Routine {
             // The loop below sets the flag just before frame 3, so the condition is first seen
             // true in that frame. The lambda that makes the routine may capture here because it
             // is stored in `cases`, which outlives the routine.
             co_await Until{[&flag] { return flag.value; }};
             *at = Time::FrameCount();
         },
         3},
        {"while a condition",
         [&flag](std::int64_t* at) -> Routine {
             co_await While{[&flag] { return !flag.value; }};
             *at = Time::FrameCount();
         },
         3},
        {"anything with IsDone",
         [&flag](std::int64_t* at) -> Routine {
             co_await flag;
             *at = Time::FrameCount();
         },
         3},
        {"another routine",
         [](std::int64_t* at) -> Routine {
             // Lives in the outer routine's frame, so it stays valid for as long as the child is
             // being awaited.
             std::vector<std::string> steps;
             co_await Child(&steps);
             *at = Time::FrameCount();
         },
         2},
    };
    SceneObject* o = SceneObject::Create("o");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows that run for three frames or more leave the flag set, so it is cleared before the
        // next one starts.
        flag.value = false;
        Time::SetTimeScale(c.timeScale);
        // Stays -1 if the wait never ends, which makes the frame check below fail.
        std::int64_t at = -1;
        const std::int64_t start = Time::FrameCount();
        RoutineHandle h = o->AddComponent<Host>()->StartRoutine(c.make(&at));
        EXPECT_TRUE(h.IsRunning());
        // The limit keeps a wait that never ends from hanging the test; the slowest row needs 8
        // frames.
        for (int frame = 1; frame <= 10 && h.IsRunning(); ++frame) {
            if (frame == 3) flag.value = true;
            engine->Step(0.25);
        }
        EXPECT_EQ(at - start, c.expectedFrame);
        EXPECT_FALSE(h.IsRunning());
    }
    // The time scale is set through a static call, so it is put back to normal rather than left at
    // the value of the last row.
    Time::SetTimeScale(1);
}

TEST_F(Routines, StartRunsSynchronouslyAndSatisfiedWaitsDoNotSuspend) {
    auto* host = SceneObject::Create("o")->AddComponent<Host>();
    std::vector<std::string> steps;
    Flag done{true};
    // The pointers are passed as parameters, not captured. A coroutine copies its parameters into
    // its own frame, but captures stay in the lambda object, which is a temporary here and is gone
    // once this statement ends, while the routine is still waiting.
    RoutineHandle h = host->StartRoutine([](std::vector<std::string>* steps, Flag* done) -> Routine {
        steps->push_back("first");
        co_await Until{[] { return true; }};
        co_await While{[] { return false; }};
        co_await *done;
        steps->push_back("second");
        co_await Child(steps);
        steps->push_back("after child");
    }(&steps, &done));
    // All of this happened inside StartRoutine: the three satisfied waits cost no frame, and the
    // child was entered at once and stopped at its first wait.
    EXPECT_EQ(steps, (std::vector<std::string>{"first", "second", "child start"}));
    engine.Frames(2);
    // The child ends in the second frame, and the outer routine goes on in that same frame without
    // waiting for a third.
    EXPECT_EQ(steps,
              (std::vector<std::string>{"first", "second", "child start", "child end", "after child"}));
    EXPECT_FALSE(h.IsRunning());
}

// Every way a routine can end early: its frame is destroyed (locals' destructors run) and it never resumes.
TEST_F(Routines, EndingEarly) {
    struct Case {
        const char* name;
        std::function<void(Host*, RoutineHandle&)> end;
    };
    const Case cases[] = {
        {"stopped through its handle", [](Host*, RoutineHandle& h) { h.Stop(); }},
        {"owner stops all", [](Host* host, RoutineHandle&) { host->StopAllRoutines(); }},
        {"owner component destroyed", [](Host* host, RoutineHandle&) { Destroy(host); }},
        {"owner object destroyed", [](Host* host, RoutineHandle&) { Destroy(host->Owner()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* host = SceneObject::Create("o")->AddComponent<Host>();
        bool freed = false, childFreed = false;
        int resumed = 0;
        RoutineHandle h = host->StartRoutine([](bool* freed, bool* childFreed, int* resumed) -> Routine {
            FrameGuard guard{freed};
            // The inner routine loops forever, so the line after this wait can be reached only if
            // the outer routine is resumed by mistake.
            co_await [](bool* childFreed) -> Routine {
                FrameGuard guard{childFreed};
                for (;;) co_await NextFrame{};
            }(childFreed);
            ++*resumed;
        }(&freed, &childFreed, &resumed));
        // Lets the inner routine resume once, so that both routines are ended in the middle of a
        // wait.
        engine.Frames(1);
        c.end(host, h);
        EXPECT_FALSE(h.IsRunning());
        // Checked before another frame is stepped: ending a routine from outside destroys its
        // frame and that of the routine it awaits at once.
        EXPECT_TRUE(freed);
        EXPECT_TRUE(childFreed);
        engine.Frames(2);
        EXPECT_EQ(resumed, 0);
        h.Stop();  // stopping again does nothing
    }
}

// A routine that ends its own owner or stops itself keeps running to its next wait, then is reclaimed.
TEST_F(Routines, EndingFromInside) {
    auto* host = SceneObject::Create("o")->AddComponent<Host>();
    RoutineHandle self;
    bool freed = false;
    int after = 0;
    self = host->StartRoutine([](Host* host, RoutineHandle* self, bool* freed, int* after) -> Routine {
        FrameGuard guard{freed};
        // StartRoutine runs the body up to this wait before it returns and `self` is assigned.
        // Without the wait, Stop below would act on a handle that is still empty.
        co_await NextFrame{};
        self->Stop();
        Destroy(host);
        ++*after;  // still on this routine's stack: the frame must not be gone yet
        co_await NextFrame{};
        ++*after;
    }(host, &self, &freed, &after));
    engine.Frames(3);
    // Only the first increment ran: the routine finished its current stretch, but the wait after
    // it was never resumed.
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(freed);
    EXPECT_FALSE(self.IsRunning());
}

TEST_F(Routines, EscapingExceptionEndsOnlyThatRoutine) {
    auto* host = SceneObject::Create("o")->AddComponent<Host>();
    int ticks = 0;
    RoutineHandle bad = host->StartRoutine([]() -> Routine {
        co_await NextFrame{};
        throw std::runtime_error("routine broke");
    }());
    RoutineHandle good = host->StartRoutine([](int* ticks) -> Routine {
        for (;;) {
            co_await NextFrame{};
            ++*ticks;
        }
    }(&ticks));
    engine.Frames(3);
    EXPECT_FALSE(bad.IsRunning());
    EXPECT_TRUE(good.IsRunning());
    // `bad` was started first and throws in frame 1, yet `good` still ticks in each of the three
    // frames.
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(log.Count(LogType::Exception, "routine broke"), 1);
}

TEST_F(Routines, RefusedOnDestroyedComponent) {
    auto* host = SceneObject::Create("o")->AddComponent<Host>();
    Destroy(host);
    bool ran = false;
    // Building the routine does not run its body; only a start does. That is why a refused start
    // leaves `ran` false.
    RoutineHandle h = host->StartRoutine([](bool* ran) -> Routine {
        *ran = true;
        // Makes the lambda a coroutine; a body without any co_ keyword would be a plain function
        // that returns no Routine.
        co_return;
    }(&ran));
    EXPECT_FALSE(h.IsRunning());
    EXPECT_FALSE(ran);
    EXPECT_EQ(log.Count(LogType::Error, "StartRoutine"), 1);
}

}  // namespace
}  // namespace platform
