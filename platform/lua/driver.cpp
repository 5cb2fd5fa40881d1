// The per-frame driver and the routine waits behind the support scripts' Routine table.

#include "platform/lua/driver.h"

#include <array>

#include "platform/core/log.h"
#include "platform/lua/internal.h"
#include "platform/reflect/registry.h"

namespace platform::lua {

namespace {
// Two paths lead into the support scripts from here. Attach takes references to three event tables
// under this name; the frame hooks call Raise on them, and Add and Remove reach them through
// Change. Apart from that, OpenWaits publishes a wait function that starts a C++ routine on the
// context's host component, and that routine calls a Lua closure back once its wait is over.
// Errors in a raised event or a resumed closure go to the log.
constexpr const char* kEvents = "FrameEvents";
// Lua passes these as plain numbers, so the values and the 0 to 2 check in StartWaitImpl must
// change together.
enum class WaitKind { Seconds = 0, NextFrame = 1, EndOfFrame = 2 };

// Waits on the host component, then resumes the Lua coroutine through the script's resume closure.
Routine WaitThenResume(WaitKind kind, double seconds, Function resume) {
    // The closure came in by value, so the coroutine frame holds the reference to it for as long
    // as the wait lasts.
    switch (kind) {
        case WaitKind::Seconds:
            co_await Seconds{seconds};
            break;
        case WaitKind::NextFrame:
            co_await NextFrame{};
            break;
        case WaitKind::EndOfFrame:
            co_await EndOfFrame{};
            break;
    }
    if (!resume.IsValid()) co_return;  // the state closed meanwhile
    CallResult r = resume.CallList({});
    if (!r) LogError("Lua routine failed: " + r.Failure().Text());
}

// native.wait(kind, seconds, resume): starts the wait on the routine host.
int StartWaitImpl(lua_State* L) {
    // These argument checks raise straight into Lua, so they come before any C++ object with a
    // destructor exists.
    const int kind = int(luaL_checknumber(L, 1));
    const double seconds = luaL_optnumber(L, 2, 0);
    luaL_checktype(L, 3, LUA_TFUNCTION);
    if (kind < 0 || kind > 2) {
        lua_pushliteral(L, "unknown wait kind");
        return -1;
    }
    Component* host = detail::ContextOf(L).routineHost.Get();
    if (!host) {
        lua_pushliteral(L, "Lua routines need a routine host component (none is set or it was destroyed)");
        return -1;
    }
    RoutineHandle h =
        host->StartRoutine(WaitThenResume(WaitKind(kind), seconds, Function(detail::MakeRef(L, 3))));
    lua_pushboolean(L, h.IsRunning());
    return 1;
}
int StartWait(lua_State* L) {
    // A failure comes back as -1 with the message on the stack, so the C++ locals are gone before
    // lua_error, which may leave by longjmp.
    const int n = StartWaitImpl(L);
    return n < 0 ? lua_error(L) : n;
}
}  // namespace

namespace detail {
void OpenWaits(lua_State* L) {
    // A table under _LOADED counts as already loaded, so require returns it without looking for a
    // script.
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_newtable(L);
    lua_pushcfunction(L, StartWait);
    lua_setfield(L, -2, "wait");
    lua_setfield(L, -2, "corvix.routine.native");
    lua_pop(L, 1);
}
}  // namespace detail

bool FrameDriver::Attach(State& state) {
    const std::string events = kEvents;
    update_ = state.GetTable(events + ".Update");
    lateUpdate_ = state.GetTable(events + ".LateUpdate");
    fixedUpdate_ = state.GetTable(events + ".FixedUpdate");
    if (update_ && lateUpdate_ && fixedUpdate_) return true;
    LogError("Lua frame driver: the state has no FrameEvents (was it started?)");
    // Drops whichever tables were found, so the driver is not left half attached.
    Detach();
    return false;
}

void FrameDriver::Detach() {
    update_.Release();
    lateUpdate_.Release();
    fixedUpdate_.Release();
}

const Table& FrameDriver::EventTable(FrameEvent event) const {
    switch (event) {
        case FrameEvent::LateUpdate:
            return lateUpdate_;
        case FrameEvent::FixedUpdate:
            return fixedUpdate_;
        case FrameEvent::Update:
            break;
    }
    return update_;
}

bool FrameDriver::Change(FrameEvent event, const char* method, const Function& func, const Table& table) {
    const Table& events = EventTable(event);
    if (!events || !func || !table) {
        LogError(std::string("FrameEvents:") + method + ": the function, its table or the event is gone");
        return false;
    }
    const std::array<Arg, 2> args{func, table};
    const std::optional<CallResult> r = events.CallMethodArgs(method, args);
    if (!r) {
        LogError(std::string("FrameEvents: the event has no ") + method);
        return false;
    }
    if (!*r) LogError(std::string("FrameEvents:") + method + " failed: " + r->Failure().Text());
    // Add answers nothing; Remove answers whether there was an entry.
    return r->Ok() && (r->Results().empty() || r->First() == Value(true));
}

bool FrameDriver::Add(FrameEvent event, const Function& func, const Table& table) {
    return Change(event, "Add", func, table);
}

bool FrameDriver::Remove(FrameEvent event, const Function& func, const Table& table) {
    return Change(event, "Remove", func, table);
}

void FrameDriver::Raise(const Table& event) {
    // A driver that is not attached passes here quietly; an error line would repeat with each
    // frame.
    if (!event) return;
    auto r = event.CallMethod("Raise", {});
    if (r && !*r) LogError("Lua frame event failed: " + r->Failure().Text());
}

void FrameDriver::OnUpdate() {
    Raise(update_);
}
void FrameDriver::OnLateUpdate() {
    Raise(lateUpdate_);
}
void FrameDriver::OnFixedUpdate() {
    Raise(fixedUpdate_);
}

void FrameDriver::Describe(reflect::ClassBuilder<FrameDriver>& c) {
    c.Name("Lua.FrameDriver");
}

}  // namespace platform::lua
