#pragma once
// Private to platform/core: the engine's state and the lifecycle steps shared by its files.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/routine.h"
#include "platform/core/scene_object.h"

namespace platform::detail {

// Components in frame order. Removal leaves a hole so a pass in progress stays valid; Compact() runs
// between passes. `slot` picks the component's index field for this list.
struct UpdateList {
    std::vector<Component*> items;
    std::size_t holes = 0;
    int slot;

    explicit UpdateList(int slotIndex) : slot(slotIndex) {}

    void Add(Component* c);
    void Remove(Component* c);
    void Compact();
};

enum class WaitKind : std::uint8_t { Running, NextFrame, EndOfFrame, GameTime, RealTime, Condition, Child };

struct RoutineState {
    std::coroutine_handle<RoutinePromise> handle;  // null once the frame is destroyed
    Component* owner = nullptr;
    RoutineState* parent = nullptr;       // the routine waiting for this one
    std::shared_ptr<RoutineState> child;  // the routine this one waits for
    std::function<bool()> condition;      // WaitKind::Condition: resume when it answers true
    double until = 0;                     // GameTime / RealTime deadline
    std::int64_t frame = 0;               // frame of the suspension (EndOfFrame: first frame it may resume)
    WaitKind wait = WaitKind::Running;
    bool executing = false;
    bool stopped = false;
    bool finished = false;
};

struct FrameHookEntry {
    FrameHookId id;
    std::function<void()> hook;
    bool removed = false;
};

struct World {
    ClockKind clock = ClockKind::Real;
    std::chrono::steady_clock::time_point start;
    double lastFrameReal = 0;  // RealNow() at the previous frame
    double manualNow = 0;
    double delta = 0;
    double unscaledDelta = 0;
    double gameTime = 0;
    double unscaledTime = 0;
    double sceneLoadTime = 0;
    double timeScale = 1;
    double fixedAccumulator = 0;
    std::int64_t frame = 0;
    bool inFrame = false;
    bool inEndOfFrame = false;
    bool paused = false;

    SiblingList roots;
    std::vector<std::unique_ptr<Object>> graveyard;  // destroyed, freed at the end of the frame
    UpdateList starting{0};                          // on, not yet started
    // On and started, one list per pass holding the components whose class overrides that hook; all three
    // keep start order.
    UpdateList updating{1};
    UpdateList lateUpdating{2};
    UpdateList fixedUpdating{3};
    std::vector<std::shared_ptr<RoutineState>> routines;
    std::vector<std::unique_ptr<FrameHookEntry>> hooks[5];  // by FramePhase
    FrameHookId nextHookId = 1;

    std::map<int, std::function<void()>> builders;
    std::set<int> loadedScenes{0};
    int activeScene = 0;
    int buildingScene = -1;

    double RealNow() const;
};

inline constexpr int kSurvivorScene = -1;

// The current engine's state; nullptr when no engine runs.
World* CurrentWorld();

// Runs a hook, turning an escaping exception into an Exception log line.
template <class F>
void Guarded(F&& f) noexcept;
void LogCurrentException() noexcept;

template <class F>
void Guarded(F&& f) noexcept {
    try {
        f();
    } catch (...) {
        LogCurrentException();
    }
}

struct Lifecycle {
    // Brings a component's created / on state in line with its flags and its object's activity.
    static void Sync(Component* c);
    // Sync for every component of the subtree, parents first.
    static void SyncTree(SceneObject* root);
    static void TurnOff(Component* c);
    static void CallStart(Component* c);
    // Enters or leaves the pass lists of a started component.
    static void ListPasses(World& w, Component* c);
    static void UnlistPasses(World& w, Component* c);
    static void CallUpdate(Component* c) {
        Guarded([c] { c->OnUpdate(); });
    }
    static void CallLateUpdate(Component* c) {
        Guarded([c] { c->OnLateUpdate(); });
    }
    static void CallFixedUpdate(Component* c) {
        Guarded([c] { c->OnFixedUpdate(); });
    }
    static void CallPause(Component* c, bool paused) {
        Guarded([c, paused] { c->OnPause(paused); });
    }
    // Takes a detached object (built off-scene) into the tree under `parent` (or as a root of `scene`).
    static SceneObject* Attach(std::unique_ptr<SceneObject> object, SceneObject* parent, int scene);
    static std::unique_ptr<SceneObject> MakeDetached(std::string name);
    static void CollectTree(SceneObject* root, std::vector<SceneObject*>& out);
    static bool& ActiveSelf(SceneObject& o) { return o.activeSelf_; }
    static bool& Enabled(Component& c) { return c.enabled_; }
    static bool Created(const Component& c) { return c.created_; }
    static std::int32_t& RoutineCount(Component& c) { return c.routineCount_; }
    static const std::vector<std::unique_ptr<Component>>& Components(const SceneObject& o) {
        return o.components_;
    }
    static SiblingList& Children(SceneObject& o) { return o.children_; }
    static int Scene(const SceneObject& o) { return o.scene_; }
    static bool SurvivesSceneLoad(const SceneObject& o) { return o.survivesSceneLoad_; }
};

// Routine scheduling (routine.cpp).
std::shared_ptr<RoutineState> StartRoutineState(Component* owner, std::coroutine_handle<RoutinePromise> h,
                                                RoutineState* parent);
void StopRoutine(RoutineState* s);
void StopRoutinesOf(const Component* owner);
void StopAllRoutineStates(World& w);
// Resumes every routine whose wait is over: the frame's routine phase, or its end-of-frame phase.
void ResumeRoutines(World& w, bool endOfFrame);

}  // namespace platform::detail
