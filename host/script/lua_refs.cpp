/*
 * Passes held Lua references as call arguments by pushing them onto the raw Lua stack and running
 * a protected call. CallWithTable does this for a plain function, EventCall for a method of an
 * event table, with AddToEvent and RemoveFromEvent differing only in the method name. Both paths
 * first get their lua_State from SharedState, because a reference means something only in the
 * state that holds it.
 */
#include "host/script/lua_refs.h"

#include <lua.hpp>

#include <string>

#include "host/startup/util.h"
#include "platform/lua/internal.h"

namespace Corvix::luarefs {

namespace {

using platform::lua::CallResult;
namespace detail = platform::lua::detail;

// The state both references live in; nullptr when either is not a live Lua value or they differ.
lua_State* SharedState(const platform::lua::Function& func, const platform::lua::Table& table) {
    if (!func.IsValid() || !table.IsValid() || !func.Core()) return nullptr;
    lua_State* L = func.Core()->link->L;
    return table.Core()->link->L == L ? L : nullptr;
}

bool EventCall(const platform::lua::Table& event, const char* method, const platform::lua::Function& func,
               const platform::lua::Table& table) {
    lua_State* L = SharedState(func, table);
    if (!L || !event.IsValid() || event.Core()->link->L != L) {
        Util::LogError(std::string("FrameEvents:") + method +
                       ": the function, its table or the event is gone");
        return false;
    }
    // Four values are pushed for the call: the method, the event, the function and the table. One
    // more slot is reserved beyond them.
    if (!lua_checkstack(L, 5)) return false;
    detail::PushField(L, *event.Core(), method);
    if (!lua_isfunction(L, -1)) {
        // The value that is not a function is popped so that the stack is left as it was found.
        lua_pop(L, 1);
        Util::LogError(std::string("FrameEvents: the event has no ") + method);
        return false;
    }
    // The event goes first as the method's self, as in event:Add(func, table), which makes three
    // arguments.
    detail::PushRef(L, *event.Core());
    detail::PushRef(L, *func.Core());
    detail::PushRef(L, *table.Core());
    const CallResult r = detail::ProtectedCall(L, 3);
    if (!r) Util::LogError(std::string("FrameEvents:") + method + " failed: " + r.Failure().Text());
    // Add answers nothing; Remove answers whether there was an entry.
    return r.Ok() && (r.Results().empty() || r.First() == platform::lua::Value(true));
}

}  // namespace

CallResult CallWithTable(const platform::lua::Function& func, const platform::lua::Table& table,
                         std::span<const platform::lua::Value> args) {
    lua_State* L = SharedState(func, table);
    if (!L) return CallResult::Failure({"the Lua function or its table is not valid", {}});
    // Two arguments reserve seven slots: four for the function, the table and the arguments, and
    // three to spare.
    if (!lua_checkstack(L, int(args.size()) + 5)) return CallResult::Failure({"Lua stack overflow", {}});
    detail::PushRef(L, *func.Core());
    detail::PushRef(L, *table.Core());
    for (const auto& v : args) detail::PushValue(L, v);
    // The table counts as an argument too, so two values in `args` make a call with three.
    return detail::ProtectedCall(L, int(args.size()) + 1);
}

bool AddToEvent(const platform::lua::Table& event, const platform::lua::Function& func,
                const platform::lua::Table& table) {
    return EventCall(event, "Add", func, table);
}

bool RemoveFromEvent(const platform::lua::Table& event, const platform::lua::Function& func,
                     const platform::lua::Table& table) {
    return EventCall(event, "Remove", func, table);
}

}  // namespace Corvix::luarefs
