#pragma once
// The per-frame driver of the Lua side: raises the support scripts' FrameEvents.Update, LateUpdate and
// FixedUpdate events from the component's own per-frame hooks, and adds (function, table) pairs to them.

#include "platform/core/component.h"
#include "platform/lua/state.h"

namespace platform::lua {

enum class FrameEvent { Update, LateUpdate, FixedUpdate };

// Scripts see it as "Lua.FrameDriver" (LuaManager.GetLuaLooper).
class FrameDriver : public Component {
public:
    static void Describe(reflect::ClassBuilder<FrameDriver>& c);

    // Takes the events of a started state (State::Start ran the support scripts). Until then, and after
    // the state closed, the hooks do nothing. False (logged) when the state has no FrameEvents table.
    bool Attach(State& state);
    void Detach();

    // Adds the pair to the event: each time it is raised, func(table) runs. A pair may be added more
    // than once. False with an error line when the driver is not attached, a reference is not valid or the
    // event's Add fails.
    bool Add(FrameEvent event, const Function& func, const Table& table);
    // Removes one registration of the pair: false when there was none, and with an error line for the
    // reasons Add gives.
    bool Remove(FrameEvent event, const Function& func, const Table& table);

protected:
    void OnUpdate() override;
    void OnLateUpdate() override;
    void OnFixedUpdate() override;

private:
    void Raise(const Table& event);
    bool Change(FrameEvent event, const char* method, const Function& func, const Table& table);
    const Table& EventTable(FrameEvent event) const;

    Table update_, lateUpdate_, fixedUpdate_;
};

}  // namespace platform::lua
