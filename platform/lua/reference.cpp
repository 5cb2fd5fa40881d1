// References to Lua values, conversions between Lua values and reflect::Values, and protected calls.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/log.h"
#include "platform/lua/internal.h"

namespace platform::lua {

namespace detail {

namespace {
constexpr int kMaxDepth = 32;  // nested tables deeper than this convert to nil
// Values one conversion may make: tables that share sub-tables would otherwise be copied once per path.
constexpr std::size_t kMaxValues = 1u << 18;
// Innermost PendingFunctions scope open on this thread, or null when none is. Each scope remembers
// the one before it, so the scopes form a stack that must be closed in reverse order.
thread_local PendingFunctions* t_pending = nullptr;

// Keeps the length Lua reports, so embedded zero bytes survive. lua_tolstring turns a number into
// a string in place, which would derail lua_next if done to a key, so traversals call this on keys
// already known to be strings. A value that is neither string nor number gives an empty string.
std::string StringAt(lua_State* L, int index) {
    std::size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    return s ? std::string(s, n) : std::string();
}

// Raw access runs no metamethods, so the probe cannot raise an error from script code. The type
// test is strict: the string "5" does not count as a number. `table` must be an absolute index
// because the name is pushed before the lookup, and `out` keeps its old value on failure.
bool RawNumberField(lua_State* L, int table, const char* name, double& out) {
    lua_pushstring(L, name);
    lua_rawget(L, table);
    const bool ok = lua_type(L, -1) == LUA_TNUMBER;
    if (ok) out = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return ok;
}

// `index` must be absolute, since the traversal keeps a key on the stack. Popping the value first
// leaves the key on top, where lua_next expects it; leaving early means popping that key as well.
bool HasStringKey(lua_State* L, int index) {
    lua_pushnil(L);
    while (lua_next(L, index)) {
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TSTRING) {
            lua_pop(L, 1);
            return true;
        }
    }
    return false;
}

// A numeric key of a mixed table as text ("1", "2.5"), so that the entry keeps a name in the map.
std::string NumberKeyText(double d) {
    // Below 9.0e15 a whole double is exact and fits std::int64_t, so 3.0 becomes "3". Anything
    // larger, fractional or infinite takes the %.14g path, where 1e20 becomes "1e+20".
    if (std::floor(d) == d && std::fabs(d) < 9.0e15) return std::to_string(std::int64_t(d));
    char text[32];
    std::snprintf(text, sizeof text, "%.14g", d);
    return text;
}

reflect::Value TableToValue(lua_State* L, int index, int depth, Conversion& c);

// Counts every list element and map entry against the budget shared by the whole conversion.
// Tables go straight to TableToValue with depth + 1, because ToValue would start again at depth 0
// and the depth limit would not hold.
reflect::Value ElementToValue(lua_State* L, int index, int depth, Conversion& c) {
    if (c.left == 0) {
        c.problem = Conversion::Problem::TooLarge;
        return {};
    }
    --c.left;
    return lua_type(L, index) == LUA_TTABLE ? TableToValue(L, index, depth + 1, c) : ToValue(L, index, c);
}

// A table with string keys as a map: string keys in byte order, then numeric keys (as text) that no
// string key already names; keys of other types cannot name a field and are left out. Lua's traversal
// order is arbitrary, so sorting keeps conversions of equal tables equal.
reflect::Value MapToValue(lua_State* L, int index, int depth, Conversion& c) {
    struct Entry {
        std::string key;
        bool numeric;
        reflect::Value value;
    };
    std::vector<Entry> entries;
    lua_pushnil(L);
    // The value sits on top and its key just below. Each conversion leaves the stack as it found
    // it, so the pop removes the value and hands the key back to lua_next.
    while (lua_next(L, index)) {
        const int type = lua_type(L, -2);
        if (type == LUA_TSTRING)
            entries.push_back({StringAt(L, -2), false, ElementToValue(L, lua_gettop(L), depth, c)});
        else if (type == LUA_TNUMBER)
            entries.push_back(
                {NumberKeyText(lua_tonumber(L, -2)), true, ElementToValue(L, lua_gettop(L), depth, c)});
        lua_pop(L, 1);
    }
    // Text keys sort before numeric ones, which the loop below relies on. Numeric keys compare as
    // text too, so "10" comes before "2".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.numeric != b.numeric ? !a.numeric : a.key < b.key;
    });
    reflect::Value::Map map;
    map.Reserve(entries.size());
    // With {[1] = "b", ["1"] = "a"} the string key is already in the map when the numeric one
    // arrives, so "1" keeps "a" and "b" is dropped.
    for (Entry& e : entries)
        if (!e.numeric || !map.Find(e.key)) map.Set(std::move(e.key), std::move(e.value));
    return reflect::Value(std::move(map));
}

}  // namespace

// Picks the kind by probing fields, filling `f` for the fixed-size kinds alone. Any other fields
// of a table that matches one are ignored: {x=1, y=2, name="p"} is a Vector2. An empty table, or
// one without string keys, is a List. `index` must be absolute.
reflect::ValueKind TableShape(lua_State* L, int index, float f[4]) {
    using K = reflect::ValueKind;
    double x, y, z, w, r, g, b, a;
    if (RawNumberField(L, index, "x", x) && RawNumberField(L, index, "y", y)) {
        f[0] = float(x), f[1] = float(y);
        // Tested before z, so a table with x, y, width and height is a Rect even if it also has z.
        // If width is there but height is not, `z` is read afresh below before it is used.
        if (RawNumberField(L, index, "width", z) && RawNumberField(L, index, "height", w))
            return f[2] = float(z), f[3] = float(w), K::Rect;
        if (!RawNumberField(L, index, "z", z)) return K::Vector2;
        f[2] = float(z);
        if (!RawNumberField(L, index, "w", w)) return K::Vector3;
        return f[3] = float(w), K::Vector4;
    }
    if (RawNumberField(L, index, "r", r) && RawNumberField(L, index, "g", g) &&
        RawNumberField(L, index, "b", b)) {
        // Alpha is optional: {r=1, g=0, b=0} is an opaque red.
        if (!RawNumberField(L, index, "a", a)) a = 1;
        f[0] = float(r), f[1] = float(g), f[2] = float(b), f[3] = float(a);
        return K::Color;
    }
    // One string key is enough to make a map, so {10, 20, n=2} becomes n, "1", "2" rather than a
    // list that loses n.
    return HasStringKey(L, index) ? K::Map : K::List;
}

namespace {

// A table on the way from the root to the table being converted: meeting it again is a cycle.
struct OnPath {
    Conversion& c;
    explicit OnPath(Conversion& conversion, const void* table) : c(conversion) { c.path.push_back(table); }
    ~OnPath() { c.path.pop_back(); }
};

reflect::Value TableToValue(lua_State* L, int index, int depth, Conversion& c) {
    // The root has depth 0, so 32 levels of tables below it still convert and the next one becomes
    // nil without setting a problem. Once a problem is set, further tables are skipped, which ends
    // the recursion quickly.
    if (depth > kMaxDepth || c.problem != Conversion::Problem::None) return {};
    const void* table = lua_topointer(L, index);
    // The path holds just the ancestors of this table, so the same table used twice side by side,
    // as in {t, t}, is no cycle and is copied twice. The search has to come before OnPath adds the
    // table, or each table would find itself.
    if (std::find(c.path.begin(), c.path.end(), table) != c.path.end()) {
        c.problem = Conversion::Problem::Cycle;
        return {};
    }
    const OnPath onPath(c, table);
    float f[4];
    switch (TableShape(L, index, f)) {
        case reflect::ValueKind::Rect:
            return Rect(f[0], f[1], f[2], f[3]);
        case reflect::ValueKind::Vector2:
            return Vector2(f[0], f[1]);
        case reflect::ValueKind::Vector3:
            return Vector3(f[0], f[1], f[2]);
        case reflect::ValueKind::Vector4:
            return Vector4(f[0], f[1], f[2], f[3]);
        case reflect::ValueKind::Color:
            return Color(f[0], f[1], f[2], f[3]);
        case reflect::ValueKind::Map:
            return lua_checkstack(L, 3) ? MapToValue(L, index, depth, c) : reflect::Value();
        default:
            break;
    }
    // Keys outside 1..n are not copied, and a hole inside the range becomes a nil element.
    const int n = int(lua_objlen(L, index));
    reflect::Value::List list;
    list.reserve(std::size_t(n));
    if (!lua_checkstack(L, 2)) return {};
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, index, i);
        // The element is passed by absolute index, because nested conversions push onto the stack
        // while they still refer to it.
        const int top = lua_gettop(L);
        list.push_back(ElementToValue(L, top, depth, c));
        lua_pop(L, 1);
    }
    return reflect::Value(std::move(list));
}

void PushFields(lua_State* L, std::initializer_list<std::pair<const char*, double>> fields) {
    lua_createtable(L, 0, int(fields.size()));
    for (const auto& [name, value] : fields) {
        lua_pushnumber(L, value);
        lua_setfield(L, -2, name);
    }
}

// Message handler for lua_pcall. It runs before the stack unwinds, the one moment when the failing
// calls can still be listed, and returns a table {message, traceback} that ProtectedCall takes
// apart. Error objects that are neither strings nor numbers are replaced by a note of their type.
int Traceback(lua_State* L) {
    const char* text = lua_tostring(L, 1);
    lua_createtable(L, 2, 0);
    if (text)
        lua_pushstring(L, text);
    else
        lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    lua_rawseti(L, -2, 1);
    // Level 1 leaves this handler itself out of the trace.
    luaL_traceback(L, L, nullptr, 1);
    lua_rawseti(L, -2, 2);
    return 1;
}

// Runs under lua_pcall with the table at 1 and the key at 2. lua_gettable may call an __index
// metamethod, and that may raise an error.
int GetField(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

}  // namespace

// Leaves exactly one value on the stack: the field, honouring __index, or nil if the lookup raised
// an error. The error itself is dropped. The reference must be live, which callers check first.
void PushField(lua_State* L, const RefCore& core, std::string_view field) {
    lua_pushcfunction(L, GetField);
    lua_rawgeti(L, LUA_REGISTRYINDEX, core.ref);
    lua_pushlstring(L, field.data(), field.size());
    if (lua_pcall(L, 2, 1, 0) != 0) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}

void RefCore::Unref() {
    // Once link->L is null there is no registry left to release the slot in. Resetting `ref`
    // afterwards keeps a second call from freeing a slot that Lua may have handed to another
    // value.
    if (link->L && ref != LUA_NOREF) luaL_unref(link->L, LUA_REGISTRYINDEX, ref);
    ref = LUA_NOREF;
}

// luaL_ref pops what it stores, so a copy is pushed first and the caller's stack stays as it was.
// The registry entry keeps the value from being collected while the reference lasts.
std::shared_ptr<RefCore> MakeRef(lua_State* L, int index) {
    lua_pushvalue(L, index);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return std::make_shared<RefCore>(ContextOf(L).link, ref);
}

// On false nothing has been pushed, so the caller has nothing to pop.
bool PushRef(lua_State* L, const RefCore& core) {
    if (!core.Live()) return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, core.ref);
    return true;
}

PendingFunctions::PendingFunctions() : previous(t_pending) {
    t_pending = this;
}
PendingFunctions::~PendingFunctions() {
    t_pending = previous;
}

// Finds the Lua reference behind a callable that ToValue made during the current scope, so that
// Convert<Function>::From can restore a direct Function. Outer scopes are not searched.
std::shared_ptr<RefCore> FindPending(const reflect::Callable& c) {
    if (!t_pending) return nullptr;
    for (const auto& [callable, core] : t_pending->items)
        if (callable == c) return core;
    return nullptr;
}

// Matches by the address of the Value, not by its contents, so a copy of a recorded Value is not
// found. Each hit makes a new reference from the recorded stack index, which must therefore still
// hold the table.
std::shared_ptr<RefCore> FindPendingTable(const reflect::Value* value) {
    if (!t_pending) return nullptr;
    for (const auto& t : t_pending->tables)
        if (t.value == value) return MakeRef(t.L, t.index);
    return nullptr;
}

// For callers that need no reason: when a cycle or the size limit is met, the affected parts come
// back as nil and the problem is discarded with `c`. Pass a Conversion to be able to ask for it.
reflect::Value ToValue(lua_State* L, int index) {
    Conversion c;
    return ToValue(L, index, c);
}

std::string Conversion::Describe() const {
    switch (problem) {
        case Problem::Cycle:
            return "contains itself (a table that refers to itself cannot be converted)";
        case Problem::TooLarge:
            return "holds more than " + std::to_string(kMaxValues) + " values";
        case Problem::None:
            break;
    }
    return {};
}

Conversion::Conversion() : left(kMaxValues) {}

reflect::Value ToValue(lua_State* L, int index, Conversion& c) {
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN:
            return bool(lua_toboolean(L, index));
        case LUA_TNUMBER: {
            const double d = lua_tonumber(L, index);
            // Lua numbers carry no integer type here, so 3.0 comes out as the integer 3 and 3.5 as
            // a double.
            if (IsIntegral(d)) return std::int64_t(d);
            return d;
        }
        case LUA_TSTRING:
            return StringAt(L, index);
        case LUA_TTABLE:
            // A relative index is made absolute because the table code pushes while it reads: with
            // 5 values on the stack, -1 becomes 5.
            return TableToValue(L, index < 0 ? lua_gettop(L) + index + 1 : index, 0, c);
        case LUA_TFUNCTION: {
            auto core = MakeRef(L, index);
            reflect::Callable c = CallableOf(core);
            // The callable already holds its own share of the reference, so `core` can be moved
            // into the record. FindPending looks it up there while the scope is open.
            if (t_pending) t_pending->items.emplace_back(c, std::move(core));
            return c;
        }
        case LUA_TUSERDATA: {
            bool isObject = false;
            Object* o = ToObject(L, index, &isObject);
            // The flag decides, not the pointer, so an object userdata is answered as an object
            // even if the pointer is null.
            if (isObject) return o;
            if (const reflect::Callable* c = ToCallback(L, index)) return *c;
            return {};
        }
        default:
            return {};
    }
}

// Pushes exactly one value for any kind, recursing into lists and maps. Several kinds do not
// survive a round trip: a Quaternion reads back as Vector4, Color32 as Color, an enum as a number
// and Bytes as a string.
void PushValue(lua_State* L, const reflect::Value& value) {
    using K = reflect::ValueKind;
    // Plain values take the one slot every caller has made sure of; the others may need a few more.
    switch (value.Kind()) {
        case K::Nil:
            lua_pushnil(L);
            return;
        case K::Bool:
            lua_pushboolean(L, *value.As<bool>());
            return;
        case K::Integer:
            lua_pushnumber(L, lua_Number(*value.As<std::int64_t>()));
            return;
        case K::Number:
            lua_pushnumber(L, *value.As<double>());
            return;
        case K::String: {
            const std::string& s = *value.As<std::string>();
            lua_pushlstring(L, s.data(), s.size());
            return;
        }
        default:
            break;
    }
    // Each nested list or map comes through here again, so room is secured level by level. Unlike
    // lua_checkstack, this raises a Lua error when the stack cannot grow.
    luaL_checkstack(L, 4, "converting a value");
    switch (value.Kind()) {
        case K::Nil:
        case K::Bool:
        case K::Integer:
        case K::Number:
        case K::String:
            break;  // pushed above
        case K::Vector2: {
            const Vector2 v = *value.As<Vector2>();
            PushFields(L, {{"x", v.x}, {"y", v.y}});
            return;
        }
        case K::Vector3: {
            const Vector3 v = *value.As<Vector3>();
            PushFields(L, {{"x", v.x}, {"y", v.y}, {"z", v.z}});
            return;
        }
        case K::Vector4: {
            const Vector4 v = *value.As<Vector4>();
            PushFields(L, {{"x", v.x}, {"y", v.y}, {"z", v.z}, {"w", v.w}});
            return;
        }
        case K::Quaternion: {
            const Quaternion q = *value.As<Quaternion>();
            PushFields(L, {{"x", q.x}, {"y", q.y}, {"z", q.z}, {"w", q.w}});
            return;
        }
        case K::Color: {
            const Color c = *value.As<Color>();
            PushFields(L, {{"r", c.r}, {"g", c.g}, {"b", c.b}, {"a", c.a}});
            return;
        }
        case K::Color32: {
            const Color32 c = *value.As<Color32>();
            // Byte channels are scaled to the 0..1 range that Color uses, so 255 becomes 1.0 and
            // 51 becomes 0.2.
            PushFields(L, {{"r", c.r / 255.0}, {"g", c.g / 255.0}, {"b", c.b / 255.0}, {"a", c.a / 255.0}});
            return;
        }
        case K::Rect: {
            const Rect r = *value.As<Rect>();
            PushFields(L, {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
            return;
        }
        case K::Enum:
            lua_pushnumber(L, lua_Number(value.As<reflect::EnumValue>()->value));
            return;
        case K::Object:
            PushObject(L, value.AsObject());
            return;
        case K::List: {
            const auto& list = *value.As<reflect::Value::List>();
            lua_createtable(L, int(list.size()), 0);
            for (std::size_t i = 0; i < list.size(); ++i) {
                PushValue(L, list[i]);
                // List positions start at 0 and Lua's at 1. A nil item leaves a hole, so the
                // length Lua reports for such a table may be shorter than the list.
                lua_rawseti(L, -2, int(i + 1));
            }
            return;
        }
        case K::Bytes: {
            const auto& b = *value.As<reflect::Value::Bytes>();
            lua_pushlstring(L, reinterpret_cast<const char*>(b.data()), b.size());
            return;
        }
        case K::Callable:
            PushCallback(L, *value.As<reflect::Callable>());
            return;
        case K::Map: {
            const auto& map = *value.As<reflect::Value::Map>();
            lua_createtable(L, 0, int(map.Size()));
            for (const auto& [key, item] : map) {
                // Keys go in as strings, so an entry named "1" is found as t["1"] and not as t[1],
                // even if it came from a numeric key.
                lua_pushlstring(L, key.data(), key.size());
                PushValue(L, item);
                lua_rawset(L, -3);
            }
            return;
        }
    }
    // Reached for a kind without a case above, so that callers still find the one value they count
    // on.
    lua_pushnil(L);
}

// The closure shares ownership of the reference, so the Lua function stays reachable as long as a
// copy of the callable exists. A callable returns one value, so further Lua results are dropped,
// and a failure carries message and traceback as one text.
reflect::Callable CallableOf(std::shared_ptr<RefCore> core) {
    return reflect::Callable::Of([core = std::move(core)](std::span<const Value> args) {
        CallResult r = CallRef(*core, args);
        if (!r) return reflect::Result<Value>::Fail(r.Failure().Text());
        return reflect::Result<Value>(r.First());
    });
}

int NewTracebackSlot(lua_State* L) {
    lua_pushcfunction(L, Traceback);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Expects the function and its `nargs` arguments on top of the stack, and removes them together
// with the handler on every return path. A non-zero `handler` must be the index directly below the
// function, since the results are counted from there.
CallResult ProtectedCall(const Link& link, int nargs, int handler) {
    lua_State* L = link.L;
    if (handler == 0) {
        // With the function at 6 and two arguments at 7 and 8, the top is 8 and `handler` becomes
        // 6. The insert moves the function to 7, the results later start at 7, and settop(5)
        // clears them all.
        handler = lua_gettop(L) - nargs;
        lua_rawgeti(L, LUA_REGISTRYINDEX, link.traceback);
        lua_insert(L, handler);
    }
    std::atomic<int>& running = link.callsRunning;
    // Counts nesting: Lua calling the host, which calls Lua again, raises it to 2. The separate
    // load and store are enough as long as one thread at a time makes calls in this state; two
    // would lose updates. lua_pcall returns on Lua errors too, so the old count is put back.
    const int outer = running.load(std::memory_order_relaxed);
    running.store(outer + 1, std::memory_order_relaxed);
    const int status = lua_pcall(L, nargs, LUA_MULTRET, handler);
    running.store(outer, std::memory_order_relaxed);
    if (status != 0) {
        Error error;
        // The usual failure is the table built by Traceback. Lua does not run the handler for an
        // out-of-memory error, so a plain message has to be accepted as well.
        if (lua_istable(L, -1)) {
            lua_rawgeti(L, -1, 1);
            error.message = StringAt(L, -1);
            // The message now lies on top of the table, hence -2 instead of -1.
            lua_rawgeti(L, -2, 2);
            error.traceback = StringAt(L, -1);
        } else {
            error.message = lua_isstring(L, -1) ? StringAt(L, -1) : "error without a message";
        }
        lua_settop(L, handler - 1);
        return CallResult::Failure(std::move(error));
    }
    const int top = lua_gettop(L);
    // Results occupy handler + 1 to top. With the handler at 6 and the top at 7 there is one; with
    // both at 6 there is none, and the code below returns an empty success.
    if (top - handler == 1) {  // the common case, with no list to allocate
        CallResult result = CallResult::Single(ToValue(L, top));
        lua_settop(L, handler - 1);
        return result;
    }
    Values results;
    results.reserve(std::size_t(top - handler));
    for (int i = handler + 1; i <= top; ++i) results.push_back(ToValue(L, i));
    lua_settop(L, handler - 1);
    return CallResult::Success(std::move(results));
}

// Calls the referenced value with plain Values. The closed state is tested first because
// everything after it needs L, and the stack is grown before anything is pushed, for the handler,
// the function, the arguments and some spare slots.
CallResult CallRef(const RefCore& core, std::span<const Value> args) {
    lua_State* L = core.link->L;
    if (!L) return CallResult::Failure({"the Lua state is closed", {}});
    if (!core.Live()) return CallResult::Failure({"the Lua function was released", {}});
    if (!lua_checkstack(L, int(args.size()) + 4)) return CallResult::Failure({"Lua stack overflow", {}});
    // The handler goes first, so that nothing has to move below the function later.
    lua_rawgeti(L, LUA_REGISTRYINDEX, core.link->traceback);
    const int handler = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, core.ref);
    // Userdata passes because it can be callable through a __call metamethod; if it is not, the
    // protected call reports the error.
    if (const int type = lua_type(L, -1);
        type != LUA_TFUNCTION && type != LUA_TUSERDATA && type != LUA_TLIGHTUSERDATA) {
        lua_settop(L, handler - 1);
        return CallResult::Failure({"the referenced value is not a function", {}});
    }
    for (const Value& v : args) PushValue(L, v);
    return ProtectedCall(*core.link, int(args.size()), handler);
}

// Passes what a call's arguments hold to Lua; only this file sees inside the references.
struct RefAccess {
    static const std::shared_ptr<RefCore>& CoreOf(const Function& f) { return f.Core(); }
    static const std::shared_ptr<RefCore>& CoreOf(const Table& t) { return t.Core(); }

    // Pushes one argument for a call in L. False, with nothing pushed and the reason in `why`, when it
    // holds a reference that is not valid or lives in another state.
    static bool Push(lua_State* L, const Arg& arg, std::string& why) {
        if (const auto* value = std::get_if<Value>(&arg.held_)) {
            PushValue(L, *value);
            return true;
        }
        // A Function without a Lua reference wraps a host callable, which belongs to no state and
        // can be pushed into any.
        if (const auto* function = std::get_if<Function>(&arg.held_); function && !function->core_) {
            if (!function->other_) return why = "a function argument is empty", false;
            PushCallback(L, function->other_);
            return true;
        }
        const std::shared_ptr<RefCore>& core = std::holds_alternative<Function>(arg.held_)
                                                   ? std::get<Function>(arg.held_).core_
                                                   : std::get<Table>(arg.held_).core_;
        if (!core || !core->Live()) return why = "a Lua function or table argument is not valid", false;
        // A reference is a slot number in one state's registry; in another state the same number
        // would name an unrelated value.
        if (core->link->L != L)
            return why = "a Lua function or table argument belongs to another state", false;
        return PushRef(L, *core);
    }
    // The argument as a Value, for a host callable: references become a callable or the table's contents.
    static Value AsValue(const Arg& arg) {
        if (const auto* value = std::get_if<Value>(&arg.held_)) return *value;
        if (const auto* function = std::get_if<Function>(&arg.held_)) return reflect::ToValue(*function);
        // The host callable gets a copy of the table, so changes it makes do not reach Lua,
        // whereas Push hands over the table itself.
        return std::get<Table>(arg.held_).Contents();
    }
    // Pushes every argument and makes the call below them; on a refused argument the stack is restored.
    static CallResult PushAndCall(const Link& link, int extra, std::span<const Arg> args) {
        lua_State* L = link.L;
        const int base = lua_gettop(L) - extra;
        std::string why;
        for (const Arg& arg : args) {
            if (!Push(L, arg, why)) {
                lua_settop(L, base - 1);
                return CallResult::Failure({why, {}});
            }
        }
        return ProtectedCall(link, extra + int(args.size()));
    }
};

}  // namespace detail

std::string Error::Text() const {
    return traceback.empty() ? message : message + "\n" + traceback;
}

CallResult CallResult::Success(Values values) {
    CallResult r;
    // Taken before the move below, which leaves `values` unusable for counting.
    r.count_ = values.size();
    if (!values.empty()) r.first_ = values.front();
    r.values_ = std::move(values);
    return r;
}

CallResult CallResult::Single(Value value) {
    return CallResult(std::move(value), 1);
}

const Values& CallResult::Results() const {
    // Single stores its value in first_ alone, so the list is built when first asked for. This
    // writes to the result although the method is const, so threads sharing one result must not
    // make that first request at the same time.
    if (values_.size() != count_) values_.assign(1, first_);
    return values_;
}

CallResult CallResult::Failure(Error error) {
    CallResult r;
    // Shared and immutable, so copies of a failed result refer to the same Error.
    r.error_ = std::make_shared<const Error>(std::move(error));
    return r;
}

bool Function::IsValid() const {
    return core_ ? core_->Live() : bool(other_);
}

// A Lua reference takes precedence; otherwise the host callable runs, and its success counts as a
// single result.
CallResult Function::CallList(std::span<const Value> args) const {
    if (core_) return detail::CallRef(*core_, args);
    if (!other_) return CallResult::Failure({"no function to call", {}});
    reflect::Result<Value> r = other_(args);
    if (!r) return CallResult::Failure({std::string(r.Error()), {}});
    return CallResult::Single(std::move(r.Get()));
}

bool Function::CallListAndLog(std::span<const Value> args) const {
    // An invalid function is skipped without a log entry, so false can mean either "nothing to
    // call" or "failed and logged".
    if (!IsValid()) return false;
    const CallResult r = CallList(args);
    if (!r) LogError(r.Failure().Text());
    return r.Ok();
}

CallResult Function::CallArgs(std::span<const Arg> args) const {
    // Without a Lua reference the arguments are turned into Values first, tables by copy. An empty
    // Function goes this way too and gets its failure from CallList.
    if (!core_) {
        Values values;
        values.reserve(args.size());
        for (const Arg& arg : args) values.push_back(detail::RefAccess::AsValue(arg));
        return CallList(std::span<const Value>(values));
    }
    lua_State* L = core_->link->L;
    if (!L) return CallResult::Failure({"the Lua state is closed", {}});
    if (!core_->Live()) return CallResult::Failure({"the Lua function was released", {}});
    if (!lua_checkstack(L, int(args.size()) + 4)) return CallResult::Failure({"Lua stack overflow", {}});
    detail::PushRef(L, *core_);
    return detail::RefAccess::PushAndCall(*core_->link, 0, args);
}

CallResult Function::CallWithSelf(const Table& self, std::span<const Value> args) const {
    const auto& table = detail::RefAccess::CoreOf(self);
    // A host callable is refused here even if it is valid, and both references must live in the
    // same state because they are pushed onto one stack.
    if (!IsValid() || !core_ || !self.IsValid() || table->link->L != core_->link->L)
        return CallResult::Failure({"the Lua function or its table is not valid", {}});
    lua_State* L = core_->link->L;
    if (!lua_checkstack(L, int(args.size()) + 5)) return CallResult::Failure({"Lua stack overflow", {}});
    detail::PushRef(L, *core_);
    detail::PushRef(L, *table);
    for (const Value& v : args) detail::PushValue(L, v);
    // The extra argument is `self`, which lies between the function and the listed arguments.
    return detail::ProtectedCall(*core_->link, int(args.size()) + 1);
}

void Function::Release() {
    core_.reset();
    other_ = {};
}

reflect::Callable Function::AsCallable() const {
    if (core_) return detail::CallableOf(core_);
    return other_;
}

bool Table::IsValid() const {
    return core_ && core_->Live();
}

// Goes through __index, so inherited fields are found. A missing field, a failing lookup and an
// invalid table all give nil.
Value Table::Get(std::string_view field) const {
    if (!IsValid()) return {};
    lua_State* L = core_->link->L;
    detail::PushField(L, *core_, field);
    Value v = detail::ToValue(L, -1);
    lua_pop(L, 1);
    return v;
}

Value Table::Contents() const {
    if (!IsValid()) return {};
    lua_State* L = core_->link->L;
    detail::PushRef(L, *core_);
    Value v = detail::ToValue(L, -1);
    lua_pop(L, 1);
    return v;
}

// Unlike Contents, this keeps keys of any type and does not sort, so the order is that of Lua's
// traversal. An invalid table gives an empty list.
std::vector<std::pair<Value, Value>> Table::Entries() const {
    std::vector<std::pair<Value, Value>> entries;
    if (!IsValid()) return entries;
    lua_State* L = core_->link->L;
    if (!lua_checkstack(L, 4) || !detail::PushRef(L, *core_)) return entries;
    const int table = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, table)) {
        // ToValue reads a numeric key as a number and does not turn it into a string in place, so
        // the key stays valid for the next lua_next.
        entries.emplace_back(detail::ToValue(L, -2), detail::ToValue(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return entries;
}

Function Table::GetFunction(std::string_view field) const {
    if (!IsValid()) return {};
    lua_State* L = core_->link->L;
    detail::PushField(L, *core_, field);
    // Callable userdata does not count as a function here and gives an empty Function. MakeRef
    // stores its own copy, so the field can be popped afterwards.
    Function f = lua_isfunction(L, -1) ? Function(detail::MakeRef(L, -1)) : Function();
    lua_pop(L, 1);
    return f;
}

// Pushes table.method and the table itself; false (nothing left pushed) when there is no such function.
static bool PushMethod(lua_State* L, const detail::RefCore& table, std::string_view method) {
    detail::PushField(L, table, method);
    // The table goes above the function and so becomes the first argument, as in table:method().
    if (lua_isfunction(L, -1)) return detail::PushRef(L, table);
    lua_pop(L, 1);
    return false;
}

// nullopt means there was nothing to call: the table is invalid or has no such function. A failed
// CallResult means that the method exists but the call failed, or that the stack could not grow.
std::optional<CallResult> Table::CallMethod(std::string_view method, std::span<const Value> args) const {
    if (!IsValid()) return std::nullopt;
    lua_State* L = core_->link->L;
    if (!lua_checkstack(L, int(args.size()) + 5)) return CallResult::Failure({"Lua stack overflow", {}});
    if (!PushMethod(L, *core_, method)) return std::nullopt;
    for (const Value& v : args) detail::PushValue(L, v);
    return detail::ProtectedCall(*core_->link, int(args.size()) + 1);
}

std::optional<CallResult> Table::CallMethodArgs(std::string_view method, std::span<const Arg> args) const {
    if (!IsValid()) return std::nullopt;
    lua_State* L = core_->link->L;
    if (!lua_checkstack(L, int(args.size()) + 5)) return CallResult::Failure({"Lua stack overflow", {}});
    if (!PushMethod(L, *core_, method)) return std::nullopt;
    // Self is already on the stack, hence 1. Function and Table arguments reach Lua as the
    // referenced values themselves, not as converted copies.
    return detail::RefAccess::PushAndCall(*core_->link, 1, args);
}

void Table::Release() {
    core_.reset();
}

}  // namespace platform::lua

namespace platform::reflect {

Value Convert<lua::Function>::To(const lua::Function& f) {
    if (!f.IsValid()) return {};
    return f.AsCallable();
}

bool Convert<lua::Function>::From(const Value& v, lua::Function& out) {
    if (v.IsNil()) return out = {}, true;
    const Callable* c = v.As<Callable>();
    if (!c) return false;
    // Inside the scope that recorded the callable, the Function gets its Lua reference back and
    // can return several results and take a self. Otherwise it wraps the callable, which returns
    // one value.
    if (auto core = lua::detail::FindPending(*c))
        out = lua::Function(std::move(core));
    else
        out = lua::Function(*c);
    return true;
}

Value Convert<lua::Table>::To(const lua::Table& t) {
    return t.Contents();
}

bool Convert<lua::Table>::From(const Value& v, lua::Table& out) {
    if (v.IsNil()) return out = {}, true;
    // The address of `v` is the lookup key, so this works on the very Value recorded in the open
    // scope. For any other non-nil value it returns false and leaves `out` alone.
    auto core = lua::detail::FindPendingTable(&v);
    return core && (out = lua::Table(std::move(core)), true);
}

}  // namespace platform::reflect
