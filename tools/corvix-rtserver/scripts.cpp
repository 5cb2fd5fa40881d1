/*
 * Runs a folder of Lua scripts in one restricted state and turns server commands and timers into
 * calls of the functions they registered. Load opens the state, fills the global table "server"
 * and then runs each file, whose top-level code registers handlers and timers. Afterwards Handle
 * answers a request and RunTimers calls what is due, with values converted between Params and Lua
 * tables on the way. Handlers sit in a registry table by command name and timer functions as
 * registry references, while scripts reach the server through the ScriptActions given to Load,
 * which must therefore be in place before the first file runs.
 */
#include "tools/corvix-rtserver/scripts.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <vector>

#include "tools/signing/signing.h"

namespace Corvix::rtserver {

namespace {

using platform::realtime::Bytes;
using platform::realtime::ParamArray;
using platform::realtime::ParamValue;

// The first names the metatable that marks a bytes table, the second the registry field with the
// handlers. Scripts have no access to the registry through the functions given to them here.
constexpr const char* kBytesMeta = "corvix.rtserver.bytes";
constexpr const char* kHandlers = "corvix.rtserver.handlers";
// The shortest timer interval: a script cannot make the server spin.
constexpr double kMinTimerSeconds = 0.01;

void PushParams(lua_State* L, const Params& params);

// A negative index counts from the top and shifts with each push, so the converters fix it first:
// with five values on the stack, -1 becomes 5. Pseudo-indices such as the registry stay as they
// are.
int AbsIndex(lua_State* L, int index) {
    return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
}

// Pushes {data = ...} with the marking metatable, because a Lua string cannot say whether it is
// text or binary. ToValue recognises the mark and gives Bytes back. Load has to create the
// metatable first.
void PushBytes(lua_State* L, const char* data, std::size_t size) {
    lua_createtable(L, 0, 1);
    lua_pushlstring(L, data, size);
    lua_setfield(L, -2, "data");
    luaL_getmetatable(L, kBytesMeta);
    lua_setmetatable(L, -2);
}

// Pushes exactly one value. Numbers become Lua doubles, so a long beyond 2^53 can lose its last
// digits.
void PushValue(lua_State* L, const ParamValue& value) {
    std::visit(
        [L](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // bool has to be tested before the arithmetic types, since it is one of them and would
            // be pushed as a number.
            if constexpr (std::is_same_v<T, bool>)
                lua_pushboolean(L, v);
            else if constexpr (std::is_arithmetic_v<T>)
                lua_pushnumber(L, lua_Number(v));
            else if constexpr (std::is_same_v<T, std::string>)
                lua_pushlstring(L, v.data(), v.size());
            else if constexpr (std::is_same_v<T, Bytes>)
                PushBytes(L, reinterpret_cast<const char*>(v.data()), v.size());
            else if constexpr (std::is_same_v<T, Params>)
                PushParams(L, v);
            else {
                // What remains is the array type. Lua lists start at 1, so element 0 goes to index
                // 1.
                lua_createtable(L, int(v.size()), 0);
                for (std::size_t i = 0; i < v.size(); ++i) {
                    PushValue(L, v[i]);
                    lua_rawseti(L, -2, int(i + 1));
                }
            }
        },
        value.data);
}

void PushParams(lua_State* L, const Params& params) {
    lua_createtable(L, 0, int(params.Size()));
    for (const auto& e : params.Entries()) {
        lua_pushlstring(L, e.key.data(), e.key.size());
        PushValue(L, e.value);
        lua_rawset(L, -3);
    }
}

std::optional<Params> ToParams(lua_State* L, int index, int depth, std::string& error);

// Integral numbers become ints (or longs when they do not fit); others doubles.
std::optional<ParamValue> ToValue(lua_State* L, int index, int depth, std::string& error) {
    // Made absolute because the code below pushes values while it still reads the table.
    index = AbsIndex(L, index);
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN:
            return ParamValue{bool(lua_toboolean(L, index))};
        case LUA_TNUMBER: {
            const double d = lua_tonumber(L, index);
            // 3.0 becomes an int, 3e9 a 64-bit integer, 2.5 a double. The size limit keeps the
            // cast defined: 1e19 and infinity stay doubles, and NaN fails the first comparison.
            if (std::floor(d) == d && std::fabs(d) < 9.2e18) {
                const auto i = std::int64_t(d);
                if (i >= std::numeric_limits<std::int32_t>::min() &&
                    i <= std::numeric_limits<std::int32_t>::max()) {
                    return ParamValue{std::int32_t(i)};
                }
                return ParamValue{i};
            }
            return ParamValue{d};
        }
        case LUA_TSTRING: {
            std::size_t size = 0;
            const char* s = lua_tolstring(L, index, &size);
            return ParamValue{std::string(s, size)};
        }
        case LUA_TTABLE:
            break;
        default:
            error = std::string("a ") + luaL_typename(L, index) + " cannot be sent";
            return std::nullopt;
    }
    // Each nested table adds one level. The limit also ends the conversion of a table that
    // contains itself.
    if (depth >= platform::realtime::kMaxParamDepth) {
        error = "a table nested too deep";
        return std::nullopt;
    }
    // lua_getmetatable pushes nothing when there is none, so the two pops belong inside this
    // branch. A table with some other metatable is converted like a plain one.
    if (lua_getmetatable(L, index)) {
        luaL_getmetatable(L, kBytesMeta);
        const bool isBytes = lua_rawequal(L, -1, -2);
        lua_pop(L, 2);
        if (isBytes) {
            lua_getfield(L, index, "data");
            std::size_t size = 0;
            const char* s = lua_tolstring(L, -1, &size);
            // data may have been replaced by the script; when it is neither a string nor a number,
            // s is null and the result is empty.
            Bytes bytes(s, s + (s ? size : 0));
            lua_pop(L, 1);
            return ParamValue{std::move(bytes)};
        }
    }
    const std::size_t length = lua_objlen(L, index);
    std::size_t count = 0;
    lua_pushnil(L);
    while (lua_next(L, index)) {
        ++count;
        lua_pop(L, 1);
    }
    // A table is a list only when its keys are exactly 1 to length. {10, 20} has length 2 and 2
    // keys; {10, 20, x = 1} has 3 keys, goes to ToParams and fails there on its number keys. An
    // empty table becomes an empty object.
    if (length > 0 && count == length) {
        ParamArray array;
        for (std::size_t i = 1; i <= length; ++i) {
            lua_rawgeti(L, index, int(i));
            auto item = ToValue(L, -1, depth + 1, error);
            lua_pop(L, 1);
            if (!item) return std::nullopt;
            array.push_back(std::move(*item));
        }
        return ParamValue{std::move(array)};
    }
    auto object = ToParams(L, index, depth + 1, error);
    if (!object) return std::nullopt;
    return ParamValue{std::move(*object)};
}

// Converts a table with string keys and leaves the stack as it found it, on failure too. Callers
// start at depth 0; ToValue adds the levels.
std::optional<Params> ToParams(lua_State* L, int index, int depth, std::string& error) {
    index = AbsIndex(L, index);
    if (!lua_istable(L, index)) {
        error = "a parameters object must be a table";
        return std::nullopt;
    }
    // Keys sorted, so answers do not depend on Lua's hash order.
    std::vector<std::string> keys;
    lua_pushnil(L);
    while (lua_next(L, index)) {
        lua_pop(L, 1);
        // The type is checked before lua_tolstring, which would turn a number key into a string in
        // place and confuse the next lua_next.
        if (lua_type(L, -1) != LUA_TSTRING) {
            error = "parameter names must be strings";
            lua_pop(L, 1);
            return std::nullopt;
        }
        std::size_t size = 0;
        const char* s = lua_tolstring(L, -1, &size);
        keys.emplace_back(s, size);
    }
    std::sort(keys.begin(), keys.end());
    Params out;
    for (const auto& key : keys) {
        lua_pushlstring(L, key.data(), key.size());
        lua_rawget(L, index);
        auto value = ToValue(L, -1, depth, error);
        lua_pop(L, 1);
        if (!value) {
            // Each level puts its key in front, so a function at a.b is reported as "a: b: a
            // function cannot be sent".
            error = key + ": " + error;
            return std::nullopt;
        }
        out.Put(key, std::move(*value));
    }
    return out;
}

// {name, group, vars}
void PushRoom(lua_State* L, const ScriptRoom& room) {
    lua_createtable(L, 0, 3);
    lua_pushlstring(L, room.name.data(), room.name.size());
    lua_setfield(L, -2, "name");
    lua_pushinteger(L, room.group);
    lua_setfield(L, -2, "group");
    // Without variables the script still gets an empty table, so it can index vars without a nil
    // check.
    PushParams(L, room.variables ? *room.variables : Params{});
    lua_setfield(L, -2, "vars");
}

// The message handler of the lua_pcall calls below. It runs before the stack unwinds, the only
// moment when the trace can still be taken; level 1 leaves out this function itself.
int Traceback(lua_State* L) {
    luaL_traceback(L, L, lua_tostring(L, 1), 1);
    return 1;
}

// Stands in for print: arguments joined by tabs, as print does, but on standard error, because
// standard output carries the server's "listening on" line.
int LuaLog(lua_State* L) {
    std::string line;
    for (int i = 1; i <= lua_gettop(L); ++i) {
        if (i > 1) line += '\t';
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        const char* text = lua_tostring(L, -1);
        line += text ? text : "?";
        lua_pop(L, 1);
    }
    std::cerr << "rtserver: script: " << line << '\n';
    return 0;
}

// The libraries scripts get: no io, no package or require, no debug, ffi or jit, and of os only the
// clock; base without the functions that read files or load code (bytecode can break the VM).
void OpenSandbox(lua_State* L) {
    const lua_CFunction libraries[] = {luaopen_base, luaopen_table, luaopen_string, luaopen_math,
                                       luaopen_bit};
    // The library openers are Lua C functions and are run through lua_call, not called directly
    // from C++.
    for (const lua_CFunction open : libraries) {
        lua_pushcfunction(L, open);
        lua_call(L, 0, 0);
    }
    for (const char* name : {"dofile", "loadfile", "load", "loadstring", "require", "module"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    lua_pushcfunction(L, LuaLog);
    lua_setglobal(L, "print");
    lua_pushcfunction(L, luaopen_os);
    lua_call(L, 0, 1);
    // The full os table stays below the new one, so each getfield reads from the old and each
    // setfield writes to the new.
    lua_createtable(L, 0, 4);
    for (const char* name : {"time", "clock", "date", "difftime"}) {
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    lua_setglobal(L, "os");
    lua_pop(L, 1);
    // luaopen_os registered the full library in the loaded-modules table too.
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    for (const char* name : {"os", "_G"}) {
        lua_pushnil(L);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
}

}  // namespace

// The functions behind the global "server", as a nested type so they can use the host's private
// members. Errors they raise end in the lua_pcall of Load, Handle or RunTimers.
struct ScriptHost::Lua {
    // Load binds the host's address as the first upvalue of each function. It stays valid because
    // the host lives on the heap and closes the state itself.
    static ScriptHost& Host(lua_State* L) {
        return *static_cast<ScriptHost*>(lua_touserdata(L, lua_upvalueindex(1)));
    }
    static ScriptActions& Actions(lua_State* L) { return Host(L).actions_; }

    // One function per command: registering a command again replaces the earlier handler.
    static int On(lua_State* L) {
        luaL_checkstring(L, 1);
        luaL_checktype(L, 2, LUA_TFUNCTION);
        lua_getfield(L, LUA_REGISTRYINDEX, kHandlers);
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_rawset(L, -3);
        return 0;
    }

    // The table is converted completely before the action is called, so a value that cannot be
    // sent changes nothing.
    static int SetRoomVars(lua_State* L) {
        const std::string room = luaL_checkstring(L, 1);
        std::string error;
        auto vars = ToParams(L, 2, 0, error);
        if (!vars) return luaL_error(L, "set_room_vars: %s", error.c_str());
        Actions(L).setRoomVariables(room, *vars);
        return 0;
    }

    // User variables are text. Numbers are turned into strings and other entries are skipped
    // without an error: {level = 3, vip = true} passes on only level, as "3".
    static int SetUserVars(lua_State* L) {
        const std::string user = luaL_checkstring(L, 1);
        luaL_checktype(L, 2, LUA_TTABLE);
        UserVariables vars;
        lua_pushnil(L);
        while (lua_next(L, 2)) {
            if (lua_type(L, -2) == LUA_TSTRING &&
                (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)) {
                lua_pushvalue(L, -1);  // tostring on a copy, so lua_next keeps a genuine key
                // With the copy on top, the key is at -3 and the original value at -2.
                vars[lua_tostring(L, -3)] = lua_tostring(L, -1);
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
        Actions(L).setUserVariables(user, vars);
        return 0;
    }

    static int Broadcast(lua_State* L) {
        const std::string room = luaL_checkstring(L, 1);
        const std::string cmd = luaL_checkstring(L, 2);
        std::string error;
        auto params = ToParams(L, 3, 0, error);
        if (!params) return luaL_error(L, "broadcast: %s", error.c_str());
        Actions(L).broadcast(room, cmd, *params);
        return 0;
    }

    static int AdminMessage(lua_State* L) {
        Actions(L).adminMessage(luaL_checkstring(L, 1));
        return 0;
    }

    static int Bytes(lua_State* L) {
        std::size_t size = 0;
        const char* s = luaL_checklstring(L, 1, &size);
        PushBytes(L, s, size);
        return 1;
    }

    static int JoinRoom(lua_State* L) {
        const std::string user = luaL_checkstring(L, 1);
        const std::string room = luaL_checkstring(L, 2);
        lua_pushboolean(L, Actions(L).joinRoom(user, room));
        return 1;
    }

    static int Rooms(lua_State* L) {
        const auto rooms = Actions(L).rooms();
        lua_createtable(L, int(rooms.size()), 0);
        for (std::size_t i = 0; i < rooms.size(); ++i) {
            PushRoom(L, rooms[i]);
            lua_rawseti(L, -2, int(i + 1));
        }
        return 1;
    }

    // Returns no value when the action gives no list, which a script sees as nil; a list without
    // users gives an empty table.
    static int RoomUsers(lua_State* L) {
        const auto users = Actions(L).roomUsers(luaL_checkstring(L, 1));
        if (!users) return 0;
        lua_createtable(L, int(users->size()), 0);
        for (std::size_t i = 0; i < users->size(); ++i) {
            lua_pushlstring(L, (*users)[i].data(), (*users)[i].size());
            lua_rawseti(L, -2, int(i + 1));
        }
        return 1;
    }

    // HMAC-SHA256 of the text with the server's signing key, in hex: what a peer holding the same key
    // (the reward API) checks.
    static int Sign(lua_State* L) {
        std::size_t size = 0;
        const char* text = luaL_checklstring(L, 1, &size);
        const std::string& key = Host(L).signKey_;
        if (key.empty()) return luaL_error(L, "sign: the server has no signing key (--sign-key)");
        const std::string hex = signing::HexHmac(key, std::string_view(text, size));
        if (hex.empty()) return luaL_error(L, "sign: the digest failed");
        lua_pushlstring(L, hex.data(), hex.size());
        return 1;
    }

    // Shared by after and every: stores the function in the registry, which protects it from the
    // garbage collector, and returns the id that cancel takes.
    static int AddTimer(lua_State* L, bool repeat) {
        const double seconds = luaL_checknumber(L, 1);
        luaL_checktype(L, 2, LUA_TFUNCTION);
        // Written as a negation so that NaN is refused too. A delay of 0 is fine for after; every
        // needs at least kMinTimerSeconds.
        if (!(seconds >= 0) || (repeat && seconds < kMinTimerSeconds) || seconds > 1e7)
            return luaL_error(L, "%s: %f seconds is out of range", repeat ? "every" : "after", seconds);
        ScriptHost& host = Host(L);
        const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        lua_pushvalue(L, 2);
        // An interval of zero marks a one-shot timer. The current zone is kept so the function
        // later runs in it; a negative zone number becomes 0.
        Timer timer{Clock::now() + step, repeat ? step : Clock::duration{}, luaL_ref(L, LUA_REGISTRYINDEX),
                    std::max(0, host.actions_.zone())};
        const int id = host.nextTimer_++;
        host.timers_.emplace(id, timer);
        lua_pushinteger(L, id);
        return 1;
    }
    static int After(lua_State* L) { return AddTimer(L, false); }
    static int Every(lua_State* L) { return AddTimer(L, true); }

    // An unknown or finished id is ignored. A one-shot timer is already erased when its function
    // runs, so cancelling itself cannot release the reference twice.
    static int Cancel(lua_State* L) {
        ScriptHost& host = Host(L);
        const auto it = host.timers_.find(int(luaL_checkinteger(L, 1)));
        if (it != host.timers_.end()) {
            luaL_unref(L, LUA_REGISTRYINDEX, it->second.function);
            host.timers_.erase(it);
        }
        return 0;
    }
};

// One file that fails to load or run fails the whole call: error gets the reason, and the
// half-built host is destroyed with its state.
std::unique_ptr<ScriptHost> ScriptHost::Load(const std::filesystem::path& folder, ScriptActions actions,
                                             std::string signKey, std::string& error) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file() && entry.path().extension() == ".lua") files.push_back(entry.path());
    }
    if (ec) {
        error = folder.string() + ": " + ec.message();
        return nullptr;
    }
    // Sorted because directory order is unspecified, and the order matters: a later file replaces
    // a handler of the same command.
    std::sort(files.begin(), files.end());

    std::unique_ptr<ScriptHost> host(new ScriptHost());
    host->actions_ = std::move(actions);
    host->signKey_ = std::move(signKey);
    lua_State* L = host->L_ = luaL_newstate();
    if (!L) {
        error = "cannot create a Lua state";
        return nullptr;
    }
    OpenSandbox(L);
    // Both registry entries must exist before any script runs: server.bytes needs the metatable
    // and server.on the handler table.
    luaL_newmetatable(L, kBytesMeta);
    lua_pop(L, 1);
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kHandlers);

    const luaL_Reg functions[] = {{"on", Lua::On},
                                  {"set_room_vars", Lua::SetRoomVars},
                                  {"set_user_vars", Lua::SetUserVars},
                                  {"broadcast", Lua::Broadcast},
                                  {"admin_message", Lua::AdminMessage},
                                  {"bytes", Lua::Bytes},
                                  {"join_room", Lua::JoinRoom},
                                  {"rooms", Lua::Rooms},
                                  {"room_users", Lua::RoomUsers},
                                  {"sign", Lua::Sign},
                                  {"after", Lua::After},
                                  {"every", Lua::Every},
                                  {"cancel", Lua::Cancel}};
    lua_newtable(L);
    for (const auto& f : functions) {
        lua_pushlightuserdata(L, host.get());
        lua_pushcclosure(L, f.func, 1);
        lua_setfield(L, -2, f.name);
    }
    lua_setglobal(L, "server");

    for (const auto& file : files) {
        lua_pushcfunction(L, Traceback);
        // The loaded chunk lies above Traceback, so -2 names the message handler for lua_pcall.
        if (luaL_loadfile(L, file.c_str()) != 0 || lua_pcall(L, 0, 0, -2) != 0) {
            error = file.string() + ": " + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "error");
            return nullptr;
        }
        lua_pop(L, 1);
    }
    return host;
}

// L_ is null when the state could not be created. Closing it also frees the handlers and timer
// functions held in the registry.
ScriptHost::~ScriptHost() {
    if (L_) lua_close(L_);
}

// The earliest due time, or nothing without timers. It may already lie in the past, which means
// RunTimers has work at once.
std::optional<ScriptHost::Clock::time_point> ScriptHost::NextTimer() const {
    std::optional<Clock::time_point> next;
    for (const auto& [id, timer] : timers_) {
        if (!next || timer.due < *next) next = timer.due;
    }
    return next;
}

// An error in one function is collected under its timer's id and does not keep the others from
// running.
std::vector<std::string> ScriptHost::RunTimers(Clock::time_point now) {
    std::vector<std::string> errors;
    // Only the timers due now run: one a function sets (or sets again) waits for a later round.
    std::vector<std::pair<Clock::time_point, int>> due;
    for (const auto& [id, timer] : timers_) {
        if (timer.due <= now) due.emplace_back(timer.due, id);
    }
    // Orders by due time, then by id, so timers due at the same moment run in the order they were
    // set.
    std::sort(due.begin(), due.end());
    lua_State* L = L_;
    for (const auto& [when, id] : due) {
        const auto it = timers_.find(id);
        if (it == timers_.end()) continue;  // cancelled by an earlier timer of this round
        // A copy, because the function may cancel its own timer and so erase the entry.
        const Timer timer = it->second;
        if (timer.interval == Clock::duration{}) {
            timers_.erase(it);
        } else {
            // Keeps to its schedule; a server that fell far behind skips the missed runs.
            it->second.due = std::max(timer.due + timer.interval, now);
        }
        const int top = lua_gettop(L);
        lua_pushcfunction(L, Traceback);
        lua_rawgeti(L, LUA_REGISTRYINDEX, timer.function);
        // The reference of a one-shot timer can go before the call: the function is already on the
        // stack, which keeps it alive.
        if (timer.interval == Clock::duration{}) luaL_unref(L, LUA_REGISTRYINDEX, timer.function);
        const int zone = actions_.zone();
        // The actions work in the timer's zone during the call. The caller's zone is put back
        // below whether or not the function failed.
        actions_.setZone(timer.zone);
        if (lua_pcall(L, 0, 0, top + 1) != 0)
            errors.push_back("timer " + std::to_string(id) + ": " +
                             (lua_tostring(L, -1) ? lua_tostring(L, -1) : "error"));
        actions_.setZone(zone);
        lua_settop(L, top);
    }
    return errors;
}

// Only looks: both pushed values are popped again, so the stack is unchanged.
bool ScriptHost::Handles(std::string_view cmd) const {
    lua_getfield(L_, LUA_REGISTRYINDEX, kHandlers);
    lua_pushlstring(L_, cmd.data(), cmd.size());
    lua_rawget(L_, -2);
    const bool found = lua_isfunction(L_, -1);
    lua_pop(L_, 2);
    return found;
}

// Calls the command's handler with one request table. Script errors come back in the answer, not
// as exceptions; without a handler, calling nil gives such an error as well.
ScriptHost::Answer ScriptHost::Handle(const ScriptRequest& request) {
    lua_State* L = L_;
    const int top = lua_gettop(L);
    lua_pushcfunction(L, Traceback);
    lua_getfield(L, LUA_REGISTRYINDEX, kHandlers);
    lua_pushlstring(L, request.cmd.data(), request.cmd.size());
    lua_rawget(L, -2);
    // Takes out the handler table, so that the stack is Traceback at top + 1, then the function,
    // then its argument.
    lua_remove(L, -2);

    // The argument is {cmd, params, user = {name, vars}, room}. Without params or user variables
    // the script gets empty tables; without a room the field is nil.
    lua_createtable(L, 0, 4);
    lua_pushlstring(L, request.cmd.data(), request.cmd.size());
    lua_setfield(L, -2, "cmd");
    PushParams(L, request.params ? *request.params : Params{});
    lua_setfield(L, -2, "params");
    lua_createtable(L, 0, 2);
    lua_pushlstring(L, request.user.data(), request.user.size());
    lua_setfield(L, -2, "name");
    lua_newtable(L);
    if (request.userVariables) {
        for (const auto& [k, v] : *request.userVariables) {
            lua_pushlstring(L, v.data(), v.size());
            lua_setfield(L, -2, k.c_str());
        }
    }
    // Closes the nesting from the inside: vars goes into the user table, then the user table into
    // the request.
    lua_setfield(L, -2, "vars");
    lua_setfield(L, -2, "user");
    if (request.room) {
        PushRoom(L, *request.room);
        lua_setfield(L, -2, "room");
    }

    Answer answer;
    if (lua_pcall(L, 1, 1, top + 1) != 0) {
        answer.error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error";
    } else if (!lua_isnil(L, -1)) {
        std::string error;
        answer.params = ToParams(L, -1, 0, error);
        if (!answer.params) answer.error = "the answer of " + request.cmd + ": " + error;
    }
    // Drops the result or error message together with Traceback, whichever way the call ended.
    lua_settop(L, top);
    return answer;
}

}  // namespace Corvix::rtserver
