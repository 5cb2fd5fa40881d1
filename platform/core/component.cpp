/*
 * Moves components through create, enable, start, disable and destroy, and keeps them in the
 * world's lists for the frame passes. Lifecycle::Sync compares the wanted state with on_ and calls
 * the hooks for the difference. A component switched on for the first time waits in the starting
 * list until CallStart moves it to its pass lists; TurnOff takes it off whichever applies. State
 * flags and lists change before the matching hook runs, so a hook that re-enters sees the new
 * state.
 */
#include "platform/core/component.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/world.h"

namespace platform {

Component::~Component() {
    // Normally already unhooked by DestroyNow; this covers objects freed without it (engine shutdown).
    if (auto* w = detail::CurrentWorld()) {
        w->starting.Remove(this);
        detail::Lifecycle::UnlistPasses(*w, this);
        if (routineCount_ > 0) detail::StopRoutinesOf(this);
    }
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (owner_) detail::Lifecycle::Sync(this);
}

bool Component::IsActiveAndEnabled() const {
    return IsAlive() && enabled_ && owner_ && owner_->IsAlive() && owner_->IsActiveInHierarchy();
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (!IsAlive() || !owner_ || !detail::CurrentWorld()) {
        LogError("StartRoutine: the component is destroyed, detached or no engine is running");
        return {};
    }
    auto handle = routine.Release();
    if (!handle) return {};
    return RoutineHandle(detail::StartRoutineState(this, handle, nullptr));
}

void Component::StopAllRoutines() {
    if (routineCount_ > 0) detail::StopRoutinesOf(this);
}

// Marking the component dead first stops Sync from switching it on again from a hook. The list is
// searched after the hooks, which may have changed it. Ownership then moves to the graveyard, so
// the object outlives this call.
void Component::DestroyNow() {
    MarkDead();
    if (on_) detail::Lifecycle::TurnOff(this);
    StopAllRoutines();
    if (created_) detail::Guarded([this] { OnDestroy(); });
    auto* w = detail::CurrentWorld();
    if (!owner_ || !w) return;
    auto& list = owner_->components_;
    auto it = std::find_if(list.begin(), list.end(), [this](const auto& p) { return p.get() == this; });
    if (it == list.end()) return;
    w->graveyard.push_back(std::move(*it));
    list.erase(it);
}

namespace detail {

void UpdateList::Add(Component* c) {
    c->listSlots_[slot] = std::int32_t(items.size());
    items.push_back(c);
}

// Leaves a null hole so the other slots stay valid: removing B from A, B, C gives A, null, C, and
// Compact then moves C from slot 2 to 1. An unlisted component has a negative slot and is ignored.
void UpdateList::Remove(Component* c) {
    std::int32_t& at = c->listSlots_[slot];
    if (at < 0) return;
    items[std::size_t(at)] = nullptr;
    at = -1;
    ++holes;
}

void UpdateList::Compact() {
    if (holes == 0) return;
    std::size_t out = 0;
    for (Component* c : items) {
        if (!c) continue;
        c->listSlots_[slot] = std::int32_t(out);
        items[out++] = c;
    }
    items.resize(out);
    holes = 0;
}

void Lifecycle::Sync(Component* c) {
    if (!c->IsAlive() || !c->owner_) return;
    bool active = c->owner_->IsAlive() && c->owner_->IsActiveInHierarchy();
    if (active && !c->created_) {
        c->created_ = true;
        Guarded([c] { c->OnCreate(); });
        if (!c->IsAlive()) return;
        // OnCreate may have deactivated the owner, so the earlier answer is stale.
        active = c->owner_->IsAlive() && c->owner_->IsActiveInHierarchy();
    }
    const bool want = active && c->enabled_;
    if (want && !c->on_) {
        World* w = CurrentWorld();
        if (!w) return;
        c->on_ = true;
        // Disabling leaves started_ set, so a component enabled again skips the starting list and
        // OnStart.
        if (c->started_)
            ListPasses(*w, c);
        else
            w->starting.Add(c);
        Guarded([c] { c->OnEnable(); });
    } else if (!want && c->on_) {
        TurnOff(c);
    }
}

void Lifecycle::TurnOff(Component* c) {
    c->on_ = false;
    if (World* w = CurrentWorld()) {
        if (c->started_)
            UnlistPasses(*w, c);
        else
            w->starting.Remove(c);
    }
    Guarded([c] { c->OnDisable(); });
}

void Lifecycle::CallStart(Component* c) {
    World* w = CurrentWorld();
    w->starting.Remove(c);
    // Set before OnStart, so a component that disables itself there is taken off the pass lists by
    // TurnOff.
    c->started_ = true;
    ListPasses(*w, c);
    Guarded([c] { c->OnStart(); });
}

void Lifecycle::ListPasses(World& w, Component* c) {
    if (c->passes_ & kUpdatePass) w.updating.Add(c);
    if (c->passes_ & kLateUpdatePass) w.lateUpdating.Add(c);
    if (c->passes_ & kFixedUpdatePass) w.fixedUpdating.Add(c);
}

void Lifecycle::UnlistPasses(World& w, Component* c) {
    w.updating.Remove(c);
    w.lateUpdating.Remove(c);
    w.fixedUpdating.Remove(c);
}

}  // namespace detail
}  // namespace platform
