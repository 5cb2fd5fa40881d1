#pragma once
// Components: behaviour attached to a scene object, driven by the engine through hooks.
//
// Hook order for one component: OnCreate (when added to an object that is active in the hierarchy, else
// when the object first becomes active; also for disabled components), OnEnable (each time it becomes
// enabled on an active object), OnStart (once, in the start phase of the first frame it is enabled, before
// its first OnUpdate), then each frame OnFixedUpdate (zero or more fixed steps), OnUpdate and
// OnLateUpdate while enabled on an active object; OnPause(bool) when the application is paused or resumed;
// OnDisable when it stops being enabled and active; OnDestroy once, when it or its object is destroyed
// (only if OnCreate ran). A hook that throws is caught, logged as an Exception line with a stack trace, and
// the engine carries on.

#include <cstdint>

#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace platform {

class SceneObject;

namespace detail {
struct Lifecycle;
struct UpdateList;
}  // namespace detail

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    // The scene object this component is attached to; nullptr before it is added.
    SceneObject* Owner() const { return owner_; }

    // Turning a component off on an active object runs OnDisable at once; on again runs OnEnable.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return enabled_; }
    // Alive, enabled, and its object is active in the hierarchy (its per-frame hooks run).
    bool IsActiveAndEnabled() const;

    // Starts `routine` owned by this component, running it synchronously up to its first wait. Returns an
    // empty handle (and logs an error) when this component is destroyed or no engine is running.
    RoutineHandle StartRoutine(Routine routine);
    // Ends every routine this component owns.
    void StopAllRoutines();

    // "Engine.Component", the base of every component class scripts see.
    static void Describe(reflect::ClassBuilder<Component>& c);

protected:
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnStart() {}
    virtual void OnUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnFixedUpdate() {}
    virtual void OnPause(bool paused) { (void)paused; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    void DestroyNow() override;

private:
    friend class SceneObject;
    friend struct detail::Lifecycle;
    friend struct detail::UpdateList;

    SceneObject* owner_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;        // OnCreate ran
    bool on_ = false;             // OnEnable ran without a matching OnDisable
    bool started_ = false;        // OnStart ran
    std::int32_t listSlot_ = -1;  // index in the engine's start or update list while on_
    std::int32_t routineCount_ = 0;
};

}  // namespace platform
