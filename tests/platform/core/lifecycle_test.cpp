/*
 * Runs objects and components through an engine stepped by hand and compares the hooks that were
 * called with an exact expected list. Recorders append their hook names to a Journal, which a test
 * clears just before the part it cares about. A frame of 0.02 runs a fixed step, while a frame of
 * 0 runs none and so keeps fixed hooks out of lists about something else. Besides the normal
 * order, the tests cover destruction in the middle of a pass, hooks that throw, refused calls and
 * the engine's shutdown.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "tests/platform/core/recorder.h"
#include "tests/support/engine_fixture.h"

namespace platform {
namespace {

using core_test::Journal;
using core_test::Recorder;
// Recorders write into `journal`, which outlives the engine's shutdown.
class Lifecycle : public Corvix::test::EngineTest {
protected:
    Journal journal;
};

// Hook order from the moment a component is added through its destruction, for each way it can start.
TEST_F(Lifecycle, HookOrder) {
    // One way of starting and ending a component. The run function does its own destroying where
    // the list ends in "destroy", since those hooks are called at once and need no further frame.
    struct Case {
        const char* name;
        std::function<void(SceneObject*, Recorder*&, Journal&)> run;
        Journal expected;
    };
    const Case cases[] = {
        {"added to an active object",
         [&](SceneObject* o, Recorder*& r, Journal& j) {
             r = o->AddComponent<Recorder>(&j, "");
             engine.Frames(1, 0.02);  // not started yet when the frame's fixed step runs
             engine.Frames(1, 0.02);
             Destroy(r);
         },
         {"create", "enable", "start", "update", "late", "fixed", "update", "late", "disable", "destroy"}},
        {"added to an inactive object, activated later",
         [&](SceneObject* o, Recorder*& r, Journal& j) {
             o->SetActive(false);
             r = o->AddComponent<Recorder>(&j, "");
             engine.Frames(1);
             // The marker splits the list: nothing stands before it, because even the creation
             // hook waits until the object is first active.
             j.push_back("--");
             o->SetActive(true);
             engine.Frames(1);
             Destroy(o);
         },
         {"--", "create", "enable", "start", "update", "late", "disable", "destroy"}},
        {"added disabled, enabled later",
         [&](SceneObject* o, Recorder*& r, Journal& j) {
             // Built by hand so that it can be disabled before it is added. On an active object it
             // still gets its creation hook at once, and only "enable" and "start" wait for the
             // marker.
             auto c = std::make_unique<Recorder>(&j, "");
             c->SetEnabled(false);
             r = static_cast<Recorder*>(o->AddComponent(std::move(c)));
             engine.Frames(1);
             j.push_back("--");
             r->SetEnabled(true);
             engine.Frames(1);
             Destroy(r);
         },
         {"create", "--", "enable", "start", "update", "late", "disable", "destroy"}},
        {"disabled and re-enabled, started once",
         [&](SceneObject* o, Recorder*& r, Journal& j) {
             r = o->AddComponent<Recorder>(&j, "");
             engine.Frames(1);
             // Enabling again brings a second "enable" but no second "start".
             r->SetEnabled(false);
             engine.Frames(1);  // no hooks while disabled
             r->SetEnabled(true);
             engine.Frames(1);
             Destroy(o);
         },
         {"create", "enable", "start", "update", "late", "disable", "enable", "update", "late", "disable",
          "destroy"}},
        {"never active: no creation, no destruction hook",
         [&](SceneObject* o, Recorder*& r, Journal& j) {
             o->SetActive(false);
             r = o->AddComponent<Recorder>(&j, "");
             engine.Frames(1);
             Destroy(o);
         },
         {}},
        {"parent deactivated and re-activated",
         [&](SceneObject* o, Recorder*& r, Journal& j) {
             SceneObject* child = SceneObject::Create("child", o);
             r = child->AddComponent<Recorder>(&j, "");
             // No frame runs in this case, so the list has no "start" or "update"; the child
             // follows its parent's state at once, while its own active flag stays set.
             o->SetActive(false);
             EXPECT_FALSE(child->IsActiveInHierarchy());
             EXPECT_TRUE(child->IsActiveSelf());
             o->SetActive(true);
             Destroy(o);
         },
         {"create", "enable", "disable", "enable", "disable", "destroy"}},
        {"pause and resume",
         [&](SceneObject* o, Recorder*& r, Journal& j) {
             r = o->AddComponent<Recorder>(&j, "");
             // Pausing reaches the component directly, without a frame and before it has started.
             engine->SetApplicationPaused(true);
             engine->SetApplicationPaused(true);  // no change, no call
             engine->SetApplicationPaused(false);
         },
         {"create", "enable", "pause", "resume"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        Recorder* recorder = nullptr;
        SceneObject* object = SceneObject::Create("object");
        c.run(object, recorder, journal);
        EXPECT_EQ(journal, c.expected);
        // Comes after the comparison, so hooks called here belong to no list. For the cases that
        // destroyed the object themselves this is a second call on it.
        Destroy(object);
    }
}

// Destroying during a pass: the dead are skipped at once, their memory outlives the frame's loops.
TEST_F(Lifecycle, DestroyDuringIteration) {
    SceneObject* a = SceneObject::Create("a");
    SceneObject* b = SceneObject::Create("b");
    SceneObject* child = SceneObject::Create("child", b);
    auto* first = a->AddComponent<Recorder>(&journal, "first");
    auto* second = a->AddComponent<Recorder>(&journal, "second");
    auto* third = b->AddComponent<Recorder>(&journal, "third");
    auto* fourth = child->AddComponent<Recorder>(&journal, "fourth");
    engine.Frames(1);
    // Handles can tell later that their target is gone, which the raw pointers cannot.
    Handle<Recorder> secondHandle(second), thirdHandle(third), fourthHandle(fourth);
    Handle<SceneObject> bHandle(b), childHandle(child);
    journal.clear();

    first->onUpdate = [&] {
        Destroy(second);  // later in this same pass
        Destroy(b);       // with its child and their components
        Destroy(first);   // itself, while its hook runs
    };
    engine.Frames(1, 0);  // a zero step: no fixed step in this frame
    // "second" and "third" have no update line, because they were destroyed before the pass
    // reached them. Within b's tree all components are disabled first and then destroyed, parent
    // before child each time.
    EXPECT_EQ(journal,
              (Journal{"first:update", "second:disable", "second:destroy", "third:disable", "fourth:disable",
                       "third:destroy", "fourth:destroy", "first:disable", "first:destroy"}));
    for (bool gone :
         {secondHandle.IsEmptyOrDestroyed(), thirdHandle.IsEmptyOrDestroyed(),
          fourthHandle.IsEmptyOrDestroyed(), bHandle.IsEmptyOrDestroyed(), childHandle.IsEmptyOrDestroyed()})
        EXPECT_TRUE(gone);
    // The object a is still alive; it merely no longer finds the components that were destroyed.
    EXPECT_EQ(a->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(SceneObject::Find("b"), nullptr);
    journal.clear();
    engine.Frames(1, 0);
    EXPECT_TRUE(journal.empty());
}

// Components that override only some per-frame hooks, however they declare them, get exactly those
// hooks, and every pass keeps start order across kinds, also after a disable and enable.
class LateOnly : public Component {
public:
    explicit LateOnly(Journal* j) : journal(j) {}
    Journal* journal;

protected:
    void OnLateUpdate() override { journal->push_back("lateonly:late"); }
};

class FixedPrivately : public Component {
public:
    explicit FixedPrivately(Journal* j) : journal(j) {}
    Journal* journal;

private:
    // Private, so code outside the class cannot name this override, yet the engine must still
    // notice it and call it.
    void OnFixedUpdate() override { journal->push_back("fixedonly:fixed"); }
};

// Declares no hook of its own; the inherited override must count as well.
class InheritsLate : public LateOnly {
public:
    using LateOnly::LateOnly;
};

class NoPasses : public Component {};

TEST_F(Lifecycle, PassesFollowTheOverriddenHooks) {
    SceneObject* o = SceneObject::Create("o");
    auto* late = o->AddComponent<LateOnly>(&journal);
    o->AddComponent<NoPasses>();
    o->AddComponent<FixedPrivately>(&journal);
    o->AddComponent<Recorder>(&journal, "all");
    o->AddComponent(std::make_unique<InheritsLate>(&journal));  // made without the probe: every pass
    // This first frame gets the starting hooks out of the way, so the list below holds only a
    // settled frame.
    engine.Frames(1, 0);
    journal.clear();
    engine.Frames(1, 0.02);
    // The two equal late lines come from two components: the first was added before "all" and the
    // InheritsLate one after it, so they stand on either side of "all:late".
    EXPECT_EQ(journal, (Journal{"fixedonly:fixed", "all:fixed", "all:update", "lateonly:late", "all:late",
                                "lateonly:late"}));
    late->SetEnabled(false);
    late->SetEnabled(true);
    journal.clear();
    engine.Frames(1, 0);
    // The component that was disabled and enabled again has lost its early place and now runs
    // after "all:late". The two equal lines do not show which of the pair came first.
    EXPECT_EQ(journal, (Journal{"all:update", "all:late", "lateonly:late", "lateonly:late"}));
}

class Thrower : public Component {
protected:
    void OnCreate() override { throw std::runtime_error("create failed"); }
    void OnUpdate() override { throw std::runtime_error("update failed"); }
};

TEST_F(Lifecycle, ThrowingHookIsLoggedAndTheFrameGoesOn) {
    SceneObject* o = SceneObject::Create("o");
    auto* thrower = o->AddComponent<Thrower>();
    // Added to the same object after the thrower, so its complete list shows that neither
    // exception stopped the components behind it.
    o->AddComponent<Recorder>(&journal, "");
    EXPECT_TRUE(thrower->IsActiveAndEnabled());  // a failed creation hook still leaves it running
    engine.Frames(1);
    EXPECT_EQ(journal, (Journal{"create", "enable", "start", "update", "late"}));
    // Creation runs once and only one frame was stepped, so each message must appear exactly once.
    ASSERT_EQ(log.Count(LogType::Exception, "create failed"), 1);
    ASSERT_EQ(log.Count(LogType::Exception, "update failed"), 1);
    for (const auto& line : log.Lines())
        if (line.type == LogType::Exception) {
            EXPECT_FALSE(line.stackTrace.empty());
        }
}

TEST_F(Lifecycle, AddComponentRefusals) {
    SceneObject* o = SceneObject::Create("o");
    auto* r = o->AddComponent<Recorder>(&journal, "");
    SceneObject* other = SceneObject::Create("other");
    EXPECT_EQ(o->AddComponent(nullptr), nullptr);
    Destroy(other);
    // The object has been destroyed but no frame has run since, so the pointer can still be used
    // to ask it, and it refuses.
    EXPECT_EQ(other->AddComponent<Recorder>(&journal, "late"), nullptr);
    EXPECT_EQ(SceneObject::Create("orphan", other), nullptr);
    EXPECT_EQ(o->GetComponent<Recorder>(), r);
    // One error for each refusal: the null component, the destroyed object and the destroyed
    // parent.
    EXPECT_EQ(log.Count(LogType::Error), 3);
}

// Without the fixture: the test owns the engine's whole life.
TEST(EngineLife, ShutdownDestroysEverythingAndEndsRoutines) {
    Journal journal;
    Handle<Recorder> handle;
    RoutineHandle routine;
    bool routineFrameFreed = false;
    // Lives inside the routine and raises the flag when it is destroyed. The routine waits for
    // something that never comes true, so the flag can only be set by the routine's frame being
    // freed.
    struct Guard {
        bool* freed;
        ~Guard() { *freed = true; }
    };
    {
        Engine engine(ClockKind::Manual);
        EXPECT_EQ(Engine::Current(), &engine);
        // A second engine is refused while one exists, by an exception from its constructor.
        EXPECT_THROW(Engine second(ClockKind::Manual), std::logic_error);
        SceneObject* o = SceneObject::Create("o");
        SceneObject::Create("child", o)->AddComponent<Recorder>(&journal, "child");
        handle = o->AddComponent<Recorder>(&journal, "root");
        // The flag's address is passed as a parameter, not captured: parameters are copied into
        // the coroutine's frame, whereas captures would stay in the lambda object, which is gone
        // after this statement while the routine still waits.
        routine = handle->StartRoutine([](bool* freed) -> Routine {
            Guard guard{freed};
            co_await Until{[] { return false; }};
        }(&routineFrameFreed));
        ASSERT_TRUE(routine.IsRunning());
        journal.clear();
    }
    EXPECT_EQ(Engine::Current(), nullptr);
    EXPECT_TRUE(handle.IsEmptyOrDestroyed());
    EXPECT_FALSE(routine.IsRunning());
    EXPECT_TRUE(routineFrameFreed);
    // Everything is disabled before anything is destroyed, and the root comes before the child in
    // both rounds although the child's component was added first.
    EXPECT_EQ(journal, (Journal{"root:disable", "child:disable", "root:destroy", "child:destroy"}));
    EXPECT_EQ(SceneObject::Create("after"), nullptr);  // the application is not running
}

}  // namespace
}  // namespace platform
