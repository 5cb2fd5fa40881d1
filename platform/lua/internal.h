#pragma once
// Shared inside platform/lua: the per-state context, registry slots, and Value <-> Lua conversion.

#include <lua.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/lua/state.h"
#include "platform/reflect/registry.h"

namespace platform::lua::detail {

// Shared by a state and every reference into it; L is cleared when the state closes.
struct Link {
    lua_State* L = nullptr;
    lua_State* opened = nullptr;  // the state, kept after it closes; set before the link is shared
    int traceback = LUA_NOREF;    // the registry slot of the error handler calls into Lua use
    // Calls into the state under way (nested ones counted), for InterruptScripts. Only the thread running
    // the state changes it, so a plain load and store do, without the locked instruction every call
    // would otherwise pay; InterruptScripts reads it from any thread.
    mutable std::atomic<int> callsRunning{0};
};

// One registry slot holding a Lua value for the host.
struct RefCore {
    std::shared_ptr<Link> link;
    int ref = LUA_NOREF;
    RefCore(std::shared_ptr<Link> l, int r) : link(std::move(l)), ref(r) {}
    RefCore(const RefCore&) = delete;
    RefCore& operator=(const RefCore&) = delete;
    ~RefCore() { Unref(); }
    bool Live() const { return link->L && ref != LUA_NOREF && ref != LUA_REFNIL; }
    void Unref();
};

// A bound method as one state's closures call it: its registry entry, and for each signature of argument
// kinds met so far (up to a few) the order in which its overloads are tried (binding.cpp).
struct MethodPlan {
    static constexpr std::size_t kMaxRankings = 8;
    struct Ranking {
        std::uint64_t signature = 0;
        std::vector<const reflect::Overload*> order;
    };
    const reflect::MethodInfo* method = nullptr;
    bool takesTable = false;  // an overload has a lua::Table parameter
    std::vector<Ranking> rankings;
};

struct Context {
    std::shared_ptr<Link> link = std::make_shared<Link>();
    PrintSink print;
    ScriptReader reader;
    ScriptPlaces places;
    Handle<Component> routineHost;
    // Registry slots of the instance metatable and the class table of each class built so far (the key
    // nullptr holds the metatable of objects whose class is not registered).
    struct ClassSlots {
        int metatable = LUA_NOREF;
        int table = LUA_NOREF;
    };
    std::unordered_map<const reflect::ClassInfo*, ClassSlots> classes;
    // The plans the method closures point to, one per method.
    std::unordered_map<const reflect::MethodInfo*, std::unique_ptr<MethodPlan>> methods;
};

// The context of the state that `L` (or one of its coroutines) belongs to.
Context& ContextOf(lua_State* L);

// Takes a registry slot for the value at `index` (the value stays on the stack).
std::shared_ptr<RefCore> MakeRef(lua_State* L, int index);
// Pushes the referenced value; false (nothing pushed) when the reference is not live.
bool PushRef(lua_State* L, const RefCore& core);

// Pushes table[field] of the referenced table, metamethods included (nil when the lookup fails).
void PushField(lua_State* L, const RefCore& core, std::string_view field);

// One conversion of a Lua value: the tables on the current path (to find cycles), how many more values it
// may make, and what stopped it. A table met again below itself, or values beyond the budget, convert to
// nil and leave the problem here for callers that must refuse such a value.
struct Conversion {
    enum class Problem { None, Cycle, TooLarge };
    Conversion();
    std::vector<const void*> path;
    std::size_t left;
    Problem problem = Problem::None;
    // What went wrong, as the end of a sentence about the value ("contains itself ..."); empty if nothing.
    std::string Describe() const;
};

// Converts the Lua value at `index` (the rules are in reference.h). Functions become callables over a new
// reference. A table that contains itself, or one too large, converts in part (the rest nil).
reflect::Value ToValue(lua_State* L, int index);
reflect::Value ToValue(lua_State* L, int index, Conversion& conversion);
// Numbers that read as integers: integral and within the range of std::int64_t.
inline bool IsIntegral(double d) {
    // The range test first makes the conversion defined; NaN fails it.
    return d >= -9.2233720368547758e18 && d < 9.2233720368547758e18 && double(std::int64_t(d)) == d;
}
// Tables with named components are math values (their components in `f`); anything else is a Map when it
// has a string key, else a List.
reflect::ValueKind TableShape(lua_State* L, int index, float f[4]);
void PushValue(lua_State* L, const reflect::Value& value);
void PushObject(lua_State* L, Object* object);

// Lua functions converted while a bound call prepares its arguments, so that a lua::Function parameter
// can take the reference itself rather than a callable around it; and the tables among the arguments (the
// Value each became, and where the table stays on the stack during the call), so that a lua::Table
// parameter can take a reference to the table.
struct PendingFunctions {
    std::vector<std::pair<reflect::Callable, std::shared_ptr<RefCore>>> items;
    struct TableArg {
        const reflect::Value* value;
        lua_State* L;
        int index;
    };
    std::vector<TableArg> tables;
    PendingFunctions* previous;
    PendingFunctions();
    ~PendingFunctions();
};
std::shared_ptr<RefCore> FindPending(const reflect::Callable& c);
// A reference to the table that became `*value` while arguments were read; nullptr for any other Value.
std::shared_ptr<RefCore> FindPendingTable(const reflect::Value* value);

// A callable that calls the referenced Lua function; its result is the first Lua result.
reflect::Callable CallableOf(std::shared_ptr<RefCore> core);
// The error handler of calls into Lua (it adds the traceback), kept in a registry slot of its own.
int NewTracebackSlot(lua_State* L);
// Calls the function below `nargs` arguments at the top of the main state's stack, protected by the
// handler, and pops them; the results as Values, or the error. `handler` is the handler's stack index when
// the caller pushed it below the function, or 0 to have it put there.
CallResult ProtectedCall(const Link& link, int nargs, int handler = 0);
// Calls the referenced function with `args`.
CallResult CallRef(const RefCore& core, std::span<const Value> args);

// Object userdata, the IsGone test and callback userdata (binding.cpp).
void OpenBinding(lua_State* L);
void BindRegistry(lua_State* L, std::span<const std::string_view> callbackKinds);
// The object behind a bound userdata at `index`; `isObject` tells whether it was one at all.
Object* ToObject(lua_State* L, int index, bool* isObject);
// The callable behind a callback userdata at `index`, or nullptr.
const reflect::Callable* ToCallback(lua_State* L, int index);
void PushCallback(lua_State* L, reflect::Callable callable);

// Routine waits for the support scripts (driver.cpp).
void OpenWaits(lua_State* L);

}  // namespace platform::lua::detail

extern "C" {
// Our protocol-buffer modules (protobuf.cpp).
int luaopen_pb(lua_State* L);
int luaopen_protobuf_c(lua_State* L);
int luaopen_lpeg(lua_State* L);
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
}
