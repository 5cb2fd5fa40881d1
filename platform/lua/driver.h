#pragma once
// The per-frame driver of the Lua side: raises the support scripts' FrameEvents.Update, LateUpdate and
// FixedUpdate events from the component's own per-frame hooks.

#include "platform/core/component.h"
#include "platform/lua/state.h"

namespace platform::lua {

// Scripts see it as "Lua.FrameDriver" (LuaManager.GetLuaLooper).
class FrameDriver : public Component {
public:
    static void Describe(reflect::ClassBuilder<FrameDriver>& c);

    // Takes the events of a started state (State::Start ran the support scripts). Until then, and after
    // the state closed, the hooks do nothing. False (logged) when the state has no FrameEvents table.
    bool Attach(State& state);
    void Detach();

protected:
    void OnUpdate() override;
    void OnLateUpdate() override;
    void OnFixedUpdate() override;

private:
    void Raise(const Table& event);

    Table update_, lateUpdate_, fixedUpdate_;
};

}  // namespace platform::lua
