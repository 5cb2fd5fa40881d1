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

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace platform {

class SceneObject;

namespace detail {
struct Lifecycle;
struct UpdateList;
struct PassProbe;

// The per-frame passes a component class overrides; the engine lists a component only in those.
enum PassBits : std::uint8_t { kUpdatePass = 1, kLateUpdatePass = 2, kFixedUpdatePass = 4, kAllPasses = 7 };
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

    // Components of one size share a pool, so a frame pass reads memory that lies together.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    // Over-aligned components take the plain heap.
    static void* operator new(std::size_t size, std::align_val_t align);
    static void operator delete(void* p, std::size_t size, std::align_val_t align) noexcept;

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
    friend struct detail::PassProbe;

    SceneObject* owner_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;                          // OnCreate ran
    bool on_ = false;                               // OnEnable ran without a matching OnDisable
    bool started_ = false;                          // OnStart ran
    std::uint8_t passes_ = detail::kAllPasses;      // classes made without PassProbe visit every pass
    std::int32_t listSlots_[4] = {-1, -1, -1, -1};  // index in the start and pass lists while on_
    std::int32_t routineCount_ = 0;
};

namespace detail {
// Marks a new component with the passes its class T overrides. A hook T inherits unchanged from
// Component is found (and accessible here, a friend) with Component's own member type; anything else,
// an override whether public, protected or private, counts as used.
struct PassProbe {
    template <class T>
    static void Mark(T& c) {
        static_assert(std::is_base_of_v<Component, T>);
        using Plain = void (Component::*)();
        constexpr bool update = requires {
            requires std::is_same_v<decltype(&T::OnUpdate), Plain>;
        };
        constexpr bool late = requires {
            requires std::is_same_v<decltype(&T::OnLateUpdate), Plain>;
        };
        constexpr bool fixed = requires {
            requires std::is_same_v<decltype(&T::OnFixedUpdate), Plain>;
        };
        c.passes_ = std::uint8_t((update ? 0 : kUpdatePass) | (late ? 0 : kLateUpdatePass) |
                                 (fixed ? 0 : kFixedUpdatePass));
    }
};
}  // namespace detail

}  // namespace platform
